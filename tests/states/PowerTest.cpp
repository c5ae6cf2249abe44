// Power: the device idling to D2 after the idle time-out and coming back on demand, a D0
// exit and entry during a capture (D2Capture and the resumed poll), system sleep during a
// capture, and the idle-and-wake settings a capture applies.
#include <gtest/gtest.h>

#include <ostream>

#include "common/MocIoctl.h"
#include "driver/states/DevStates.h"
#include "platform/trace/Trace.h"
#include "tests/states/StatesOnBridge.h"
#include "tests/support/TraceCapture.h"

namespace states_test {
namespace {

using ferrowyn::testing::AnyTraceContains;

// A device with a short idle time-out.
class IdleDevice : public StatesOnBridge {
 protected:
  void ConfigureDevice(ferrowyn::wdf::DeviceConfig& device) override {
    device.hardwareKey[u"IdleTimeout"].data = {200, 0, 0, 0};
  }
};

TEST_F(IdleDevice, IdlesToD2AfterTheTimeOutAndComesBackOnDemand) {
  EXPECT_EQ(device_->IdleTimeoutMs, 200u);
  ASSERT_TRUE(ferrowyn::wdf::WaitForPowerState(host_.Device(), WdfPowerDeviceD2, kLongWait));
  EXPECT_TRUE(WaitForState(kStateD2Idle));
  EXPECT_TRUE(bridge_->Activity().suspended);

  const Reply reply = Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1);
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(bridge_->Activity().resumes, 1u);
  // And it idles again once nothing needs it.
  ASSERT_TRUE(Eventually([&] { return bridge_->Activity().suspends >= 2; }));
  EXPECT_EQ(State(), kStateD2Idle);
}

TEST_F(IdleDevice, StaysInD0WhileACaptureHoldsItsIdleReference) {
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  EXPECT_FALSE(ferrowyn::wdf::IdleNow(host_.Device()));
  EXPECT_EQ(Power(), WdfPowerDeviceD0);
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
}

using CapturePower = StatesOnBridge;

TEST_F(CapturePower, D0ExitDuringACaptureStopsThePollAndD0EntryResumesIt) {
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  // With the display off the poll gave its reference back, and the wake settings are armed.
  ASSERT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle;
  WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS wake;
  ASSERT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
  ASSERT_TRUE(ferrowyn::wdf::WakeSettingsAssigned(host_.Device(), &wake));
  EXPECT_EQ(idle.IdleCaps, IdleUsbSelectiveSuspend);
  EXPECT_EQ(idle.DxState, PowerDeviceMaximum);
  EXPECT_EQ(idle.IdleTimeout, device_->IdleTimeoutMs);
  EXPECT_EQ(wake.Enabled, WdfTrue);
  EXPECT_EQ(wake.UserControlOfWakeSettings, WakeAllowUserControl);

  ASSERT_TRUE(ferrowyn::wdf::IdleNow(host_.Device()));
  EXPECT_EQ(State(), kStateD2Capture);
  EXPECT_TRUE(AnyTraceContains("D0Capture -> D2Capture"));
  bool pollStopped = false;
  UnderDeviceLock([&](CBioDev& device) { pollStopped = device.PollThread == nullptr; });
  EXPECT_TRUE(pollStopped);
  EXPECT_FALSE(capture->Done());

  bridge_->ClearLog();
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1).status, STATUS_SUCCESS);
  ASSERT_TRUE(WaitForPolls(2));  // the D0 entry's one poll, then a new poll thread
  EXPECT_EQ(Commands().front(), "45/06");
  EXPECT_EQ(State(), kStateD0Capture);
  EXPECT_TRUE(AnyTraceContains("D2Capture -> D0Capture"));
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
  EXPECT_TRUE(WaitForState(kStateD0Idle));
  ASSERT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
  EXPECT_EQ(idle.IdleCaps, IdleCannotWakeFromS0);
  EXPECT_EQ(idle.DxState, PowerDeviceD2);
}

// A sequential request waiting for DeviceLock, which the poll holds, when the system goes
// to sleep: its stop leaves it to its handler and ends the poll, so the handler runs while
// the device is still in D0 and completes the request once; the capture resumes after.
TEST_F(CapturePower, SystemSleepWhileASequentialRequestWaitsForThePoll) {
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  ExpectViolation(ferrowyn::sim::ViolationKind::DeviceState);  // an identification with no sample taken
  auto identify = Start(IOCTL_MOC_IDENTIFY, {}, 42);
  ASSERT_TRUE(WaitForPolls(3));
  EXPECT_FALSE(identify->Done());
  ferrowyn::wdf::SystemSuspend(host_.Device(), PowerActionSleep);
  EXPECT_TRUE(identify->Wait());
  EXPECT_EQ(CountOf("45/22"), 1u);
  EXPECT_EQ(State(), kStateD2Capture);
  ferrowyn::wdf::SystemResume(host_.Device());
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
}

// A device that captures at the first poll after a touch.
class QuickSensor : public StatesOnBridge {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override { config.behaviour.acquirePolls = 0; }
};

TEST_F(QuickSensor, TouchWhileSuspendedIsCompletedByTheD0EntryPoll) {
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_VERIFY);
  ASSERT_TRUE(WaitForPolls(1));
  ASSERT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(host_.Device()));
  bridge_->PlaceFinger();
  bridge_->ClearLog();
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1).status, STATUS_SUCCESS);
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
  EXPECT_EQ(CountOf("45/06"), 1u);
  EXPECT_EQ(State(), kStateD0Idle);
}

TEST_F(CapturePower, SystemSleepDuringACaptureResumesThePollAfterwards) {
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 1; }));
  ferrowyn::wdf::SystemSuspend(host_.Device(), PowerActionSleep);
  EXPECT_EQ(State(), kStateD2Capture);
  bridge_->ClearLog();
  ferrowyn::wdf::SystemResume(host_.Device());
  ASSERT_TRUE(WaitForPolls(2));
  EXPECT_EQ(State(), kStateD0Capture);
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
}

// The capture status decides whether the idle reference stays while the display is off.
struct StatusCase {
  const char* name;
  std::uint8_t display;
  bool fingerDown;  // 3 (busy) while the finger is down, 1 otherwise
  long references;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class PollReference : public StatesOnBridge, public ::testing::WithParamInterface<StatusCase> {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override { config.behaviour.acquirePolls = 1000000; }
};

TEST_P(PollReference, FollowsTheCaptureStatusAndTheDisplay) {
  const StatusCase& c = GetParam();
  RaiseDisplay(c.display);
  if (c.fingerDown) bridge_->PlaceFinger();
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(3));
  EXPECT_EQ(IdleReferences(), c.references);
  EXPECT_EQ(device_->IdleReferenceHeld.load(), static_cast<ULONG>(c.references));
  capture->Cancel();
  EXPECT_NE(capture->Result().status, STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Statuses, PollReference,
                         ::testing::Values(StatusCase{"WaitingDisplayOn", 1, false, 1},
                                           StatusCase{"WaitingDisplayOff", 0, false, 0},
                                           StatusCase{"BusyDisplayOff", 0, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace states_test
