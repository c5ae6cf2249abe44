// The console display state: what the display going off and coming on does to a held
// capture (idle reference, wake settings, the device's display mode), and the reader
// interface around an enrolment by OS build.
#include <gtest/gtest.h>

#include <thread>

#include "driver/states/DevStates.h"
#include "platform/winbio/WinBio.h"
#include "tests/states/StatesOnBridge.h"

namespace states_test {
namespace {

// A device that wants the display-mode commands.
class DisplayModeDevice : public StatesOnBridge {
 protected:
  // The feature is set in the simulated device's configuration, and the driver takes it over as
  // DisplayModeCommands, which the first test asserts before relying on it.
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetFeature(ferrowyn::sim::kFeatureDisplayModeCommands, true);
  }
  // Uses EXPECT because ASSERT cannot return from a function with a result. The zeroed struct
  // gives callers defined contents even when the lookup fails.
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS Idle() {
    WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle = {};
    EXPECT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
    return idle;
  }
};

TEST_F(DisplayModeDevice, DisplayOffAndOnDuringACapture) {
  ASSERT_EQ(device_->DisplayModeCommands, 1u);
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 1; }));

  // Display off gives back the held capture's idle reference, arms USB selective suspend and sends
  // mode 4. The checks read the results directly, so they rely on RaiseDisplay returning only
  // after the driver has handled the change.
  RaiseDisplay(0);
  EXPECT_EQ(device_->DisplayState.load(), 0);
  EXPECT_EQ(device_->IdleReferenceHeld.load(), 0u);
  EXPECT_EQ(IdleReferences(), 0);
  EXPECT_EQ(Idle().IdleCaps, IdleUsbSelectiveSuspend);
  EXPECT_EQ(ParametersOf("05/16"), std::vector<std::uint8_t>{4});

  // Display on undoes this: mode 3 follows mode 4 in the log, and the reference is taken again,
  // once.
  RaiseDisplay(1);
  EXPECT_EQ(ParametersOf("05/16"), (std::vector<std::uint8_t>{4, 3}));
  EXPECT_EQ(device_->IdleReferenceHeld.load(), 1u);
  EXPECT_EQ(IdleReferences(), 1);

  capture->Cancel();
  EXPECT_EQ(capture->Result().status, STATUS_CANCELLED);
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  // The cancel sends no mode of its own, so the device stays in mode 3 from the display coming on.
  EXPECT_EQ(bridge_->Activity().displayMode, 3);
}

TEST_F(DisplayModeDevice, WithoutAHeldCaptureOnlyTheStateIsRecorded) {
  const WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS before = Idle();
  // The value 7 is recorded like the others, so the driver stores the state without limiting it to
  // 0, 1 and 2.
  for (const std::uint8_t state : {0, 1, 2, 7}) {
    RaiseDisplay(state);
    EXPECT_EQ(device_->DisplayState.load(), state);
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Idle().IdleCaps, before.IdleCaps);
  EXPECT_EQ(IdleReferences(), 0);
}

TEST_F(DisplayModeDevice, CaptureWithTheDisplayOffSendsDisplayModeOffAndArmsWake) {
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_VERIFY);
  ASSERT_TRUE(WaitForPolls(1));
  const std::vector<std::string> commands = Commands();
  // Three commands are the least possible here: the start, the display mode and the poll just
  // waited for. The mode goes out right after the start, as the display was already off.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0], "05/05");
  EXPECT_EQ(commands[1], "05/16");
  EXPECT_EQ(ParametersOf("05/16"), std::vector<std::uint8_t>{4});
  EXPECT_EQ(Idle().IdleCaps, IdleUsbSelectiveSuspend);
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, static_cast<NTSTATUS>(0x800710DF));
}

// State 2 is treated like display on: the idle reference stays, no 05/16 is sent, and the cancel
// completes with STATUS_CANCELLED rather than 0x800710DF.
TEST_F(DisplayModeDevice, DimmedDisplayChangesOnlyTheStateAndTheCancelIsPlain) {
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  RaiseDisplay(2);
  EXPECT_EQ(device_->DisplayState.load(), 2);
  EXPECT_EQ(CountOf("05/16"), 0u);
  EXPECT_EQ(IdleReferences(), 1);
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, STATUS_CANCELLED);
}

TEST_F(DisplayModeDevice, DisplayOffDuringAnEnrolmentSendsNoDisplayMode) {
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  // The active enrolment suppresses only the 05/16 command. The idle reference is still given
  // back, as the count of 0 below shows.
  device_->EnrollActiveFlag = 1;
  RaiseDisplay(0);
  EXPECT_EQ(CountOf("05/16"), 0u);
  EXPECT_EQ(IdleReferences(), 0);
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, static_cast<NTSTATUS>(0x800710DF));
}

// The reader interface around an enrolment, by OS build.
class InterfaceRules : public StatesOnBridge {
 protected:
  // Returns the interface changes in order, true for enabled and false for disabled. An empty list
  // means the driver never switched the interface, and a record for another interface fails the
  // test.
  std::vector<bool> History() {
    std::vector<bool> history;
    for (const auto& record : ferrowyn::wdf::InterfaceHistory(host_.Device())) {
      EXPECT_TRUE(record.guid == GUID_DEVINTERFACE_BIOMETRIC_READER);
      history.push_back(record.enabled);
    }
    return history;
  }
};

class BeforeBuild26100 : public InterfaceRules {
 protected:
  // Build 22631 is below 26100, so the display rule applies. The first test checks that the driver
  // has read this number.
  void ConfigureSystem() override { ferrowyn::win32::SetOsVersion({.buildNumber = 22631}); }
};

class FromBuild26100 : public InterfaceRules {
 protected:
  void ConfigureSystem() override { ferrowyn::win32::SetOsVersion({.buildNumber = 26100}); }
};

TEST_F(BeforeBuild26100, DisplayOffDisablesAndDisplayOnEnablesDuringAnEnrolment) {
  ASSERT_EQ(device_->OsBuildNumber, 22631u);
  device_->EnrollActiveFlag = 1;
  RaiseDisplay(0);
  EXPECT_EQ(History(), std::vector<bool>{false});
  RaiseDisplay(1);
  EXPECT_EQ(History(), (std::vector<bool>{false, true}));
  // With the flag cleared, the same off and on add no records, so the history stays at the two
  // entries from the enrolment.
  device_->EnrollActiveFlag = 0;
  RaiseDisplay(0);
  RaiseDisplay(1);
  EXPECT_EQ(History().size(), 2u);
}

TEST_F(BeforeBuild26100, CancelWithTheDisplayOffDuringAnEnrolmentEnablesTheInterface) {
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  device_->EnrollActiveFlag = 1;
  RaiseDisplay(0);
  EXPECT_EQ(History(), std::vector<bool>{false});
  // The display is still off, so the second record, true, comes from the cancel and not from a
  // display-on event.
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, static_cast<NTSTATUS>(0x800710DF));
  EXPECT_EQ(History(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(ferrowyn::wdf::InterfaceEnabled(host_.Device(), GUID_DEVINTERFACE_BIOMETRIC_READER));
}

TEST_F(FromBuild26100, DisplayAloneChangesNothingAndHibernationDecides) {
  device_->EnrollActiveFlag = 1;
  RaiseDisplay(0);
  RaiseDisplay(1);
  EXPECT_TRUE(History().empty());

  // An enrolment capture with the display off, then the system hibernates.
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  capture->Cancel();
  ASSERT_NE(capture->Result().status, STATUS_SUCCESS);
  // The cancel ends the capture but leaves its purpose at ENROLL. This is asserted as a
  // precondition of the hibernation step, where no request is held any more.
  ASSERT_EQ(device_->CapturePurpose.load(), WINBIO_PURPOSE_ENROLL);
  ferrowyn::wdf::SystemSuspend(host_.Device(), PowerActionHibernate);
  EXPECT_EQ(History(), std::vector<bool>{false});
  // The display comes on while the system is still hibernating.
  RaiseDisplay(1);
  EXPECT_EQ(History(), (std::vector<bool>{false, true}));
  ferrowyn::wdf::SystemResume(host_.Device());
}

TEST_F(FromBuild26100, SleepIsNotHibernation) {
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  capture->Cancel();
  ASSERT_NE(capture->Result().status, STATUS_SUCCESS);
  // The steps match the hibernation case except for the power action, so the empty history, read
  // after the resume, shows that sleep alone switches nothing.
  ferrowyn::wdf::SystemSuspend(host_.Device(), PowerActionSleep);
  ferrowyn::wdf::SystemResume(host_.Device());
  EXPECT_TRUE(History().empty());
}

}  // namespace
}  // namespace states_test
