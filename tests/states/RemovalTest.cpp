// A device pulled from the bus during a capture poll: the framework's surprise removal
// stops the queues, runs the driver's D0 exit and release hardware, and the capture in
// flight ends; the client's later requests find no device.
#include <gtest/gtest.h>

#include "platform/winbio/WinBio.h"
#include "tests/states/StatesOnBridge.h"

namespace states_test {
namespace {

using PulledDevice = StatesOnBridge;

TEST_F(PulledDevice, DuringACapturePollTheCaptureEndsAndTheDeviceIsRemoved) {
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  ASSERT_TRUE(bridge_->Inject(ferrowyn::sim::Fault::Removal().AtCommand(0x45, 0x06)));
  EXPECT_FALSE(NT_SUCCESS(capture->Result().status));
  ASSERT_TRUE(WaitForSurpriseRemoval());
  EXPECT_FALSE(ferrowyn::wdf::InterfaceEnabled(host_.Device(), GUID_DEVINTERFACE_BIOMETRIC_READER));
  EXPECT_EQ(ferrowyn::wdf::PowerState(host_.Device()), WdfPowerDeviceD3Final);
  // Refused at once: the framework has no device for it.
  EXPECT_NE(ferrowyn::testing::SendRequest(client_, IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1).error, 0u);
}

}  // namespace
}  // namespace states_test
