// A template-delete job still pacing when the device, idle in D2 between two deletions, is
// removed: the release ends the job without sending the suspended device a command (it
// cannot be woken any more), and the slots left in the list stay on it. Found by the
// dispatch fuzz target.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/MocIoctl.h"
#include "platform/wdf/FrameworkControl.h"
#include "platform/win32/Clock.h"
#include "sim/Bridge.h"
#include "tests/support/BridgeDriverTest.h"
#include "tests/support/PluggedDevice.h"

namespace hardening_test {
namespace {

constexpr auto kLongWait = std::chrono::seconds(30);

class DeleteJobRemoval : public ferrowyn::testing::BridgeDriverTest {};

TEST_F(DeleteJobRemoval, FromD2SendsNothingWhileTheDeviceIsSuspended) {
  ferrowyn::sim::BridgeConfig config;
  for (const std::size_t slot : {1, 2, 3, 4, 5}) config.state.slots[slot].inUse = 1;
  bridge_ = std::make_shared<ferrowyn::sim::Bridge>(config);
  ferrowyn::wdf::DeviceConfig device = ferrowyn::testing::PluggedDevice(bridge_, config.state);
  device.hardwareKey[u"IdleTimeout"].data = {10, 0, 0, 0};  // idles within the job's pacing
  ASSERT_NO_FATAL_FAILURE(BringUpDriver(device));

  // A slow clock stretches the job's pause (2 s) and the idle time-out (0.2 s): the device
  // idles early in the pause, and the removal lands inside it.
  const double scale = ferrowyn::clock::Scale();
  ferrowyn::clock::SetScale(0.05);
  const std::vector<std::uint8_t> slots = {1, 2, 3, 4, 5};
  ASSERT_EQ(Send(IOCTL_MOC_DELETE_TEMPLATES, slots).status, STATUS_SUCCESS);
  // The first deletion done, the device idles again while the job pauses.
  const auto deadline = std::chrono::steady_clock::now() + kLongWait;
  while (std::chrono::steady_clock::now() < deadline &&
         !(bridge_->State().slots[1].inUse == 0 && bridge_->Activity().suspended))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ferrowyn::clock::SetScale(scale);
  ASSERT_TRUE(bridge_->Activity().suspended);
  ASSERT_NE(bridge_->State().slots[2].inUse, 0) << "the job went on before the removal";

  RemoveDriver();
  ExpectCleanEnd();  // no transfer while suspended
  EXPECT_EQ(bridge_->State().slots[1].inUse, 0);
  EXPECT_NE(bridge_->State().slots[5].inUse, 0);
}

}  // namespace
}  // namespace hardening_test
