// A device pulled from the bus in the middle of an enrolment: the sample's exchange fails
// with the bus's status, the framework's surprise removal takes the device away, and the
// client's next request finds no device.
#include "platform/winbio/WinBio.h"
#include "tests/passthrough/PassThroughFixture.h"

namespace passthrough_test {
namespace {

using PulledDevice = PassThroughTest;

TEST_F(PulledDevice, DuringAnEnrolmentTheSampleFailsAndTheDeviceIsRemoved) {
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {0}).status, STATUS_SUCCESS);
  Touch(ferrowyn::sim::testing::kEnrolPurpose);
  ASSERT_TRUE(bridge_->Inject(ferrowyn::sim::Fault::Removal().AtCommand(0x45, 0x08)));
  EXPECT_EQ(Send(IOCTL_MOC_ACCEPT_SAMPLE, {ferrowyn::sim::testing::kEnrolPurpose}, 9).status,
            STATUS_DEVICE_NOT_CONNECTED);
  ASSERT_TRUE(WaitForSurpriseRemoval());
  EXPECT_FALSE(ferrowyn::wdf::InterfaceEnabled(host_.Device(), GUID_DEVINTERFACE_BIOMETRIC_READER));
  // Refused by the framework: the driver's dispatch never sees it.
  const Bytes commit(33, 1);
  EXPECT_NE(ferrowyn::testing::SendRequest(client_, IOCTL_MOC_ENROLL_COMMIT, commit, 0).error, 0u);
  EXPECT_EQ(bridge_->State().slots[0].inUse, 0);
}

}  // namespace
}  // namespace passthrough_test
