// The match-result follow-ups: the commands a posted match or no-match sends by lock state
// and device features, the no-match counter, the waits for the next capture start, the
// enrolment end, and the follow-up after a wait reaching a device that slept meanwhile.
#include <gtest/gtest.h>

#include <ostream>

#include "common/MocIoctl.h"
#include "driver/firmware/AlternateVendorId.h"
#include "platform/trace/Trace.h"
#include "platform/win32/Clock.h"
#include "tests/states/StatesOnBridge.h"
#include "tests/support/TraceCapture.h"

namespace states_test {
namespace {

constexpr ULONG kLocked = 0;
constexpr ULONG kUnlocked = 1;
constexpr ULONG kNoLockState = 255;
constexpr ULONG kUnknown = 0xFFFFFFFF;

using ferrowyn::testing::AnyTraceContains;

struct FollowUpCase {
  const char* name;
  bool featureFlag2;
  bool displayModeCommands;
  bool alternateVendor;
  ULONG lockState;
  bool allSlotsUsed;
  std::vector<std::uint8_t> results;
  std::vector<std::string> commands;  // the follow-ups, in order
  std::uint8_t counterAfter;
};
void PrintTo(const FollowUpCase& c, std::ostream* os) { *os << c.name; }

class FollowUps : public StatesOnBridge, public ::testing::WithParamInterface<FollowUpCase> {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    const FollowUpCase& c = GetParam();
    config.state.SetFeature(ferrowyn::sim::kFeatureFlag2, c.featureFlag2);
    config.state.SetFeature(ferrowyn::sim::kFeatureDisplayModeCommands, c.displayModeCommands);
    if (c.alternateVendor) config.state.vendorId = AlternateVendorId;
  }
  void Post(std::uint8_t result) {
    const std::uint8_t input[] = {result};
    EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT, input).status, STATUS_SUCCESS);
  }
  // A request without a result byte is refused without a follow-up; it is presented only
  // once the sequential queue's previous request has left its handler.
  void Barrier() { EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT).status, STATUS_INVALID_PARAMETER); }
};

TEST_P(FollowUps, SendTheCommandsOfTheOutcome) {
  const FollowUpCase& c = GetParam();
  UnderDeviceLock([&](CBioDev& device) {
    device.ConsoleLockState = c.lockState;
    device.EnrolledCount = c.allSlotsUsed ? device.TemplateCapacity : 0;
  });
  for (const std::uint8_t result : c.results) Post(result);
  Barrier();
  EXPECT_EQ(Commands(), c.commands);
  if (!c.commands.empty() && c.commands.front() == "05/16") EXPECT_EQ(ParametersOf("05/16").front(), 4);
  EXPECT_EQ(device_->LastResultCode.load(), c.results.back());
  UnderDeviceLock([&](CBioDev& device) { EXPECT_EQ(device.NoMatchCounter, c.counterAfter); });
}

const std::vector<std::string> kNone = {};

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FollowUps,
    ::testing::Values(
        FollowUpCase{"Flag2LockedThreeNoMatches", true, false, false, kLocked, false, {11, 11, 11}, {"05/15"}, 0},
        FollowUpCase{"Flag2LockedFourNoMatches", true, false, false, kLocked, false, {11, 11, 11, 11}, {"05/15"}, 1},
        FollowUpCase{"NoFlag2LockedThreeNoMatches", false, false, false, kLocked, false, {11, 11, 11}, kNone, 0},
        FollowUpCase{"Flag2LockedMatch", true, false, false, kLocked, false, {0}, {"05/15", "05/11"}, 0},
        FollowUpCase{"Flag2UnlockedMatch", true, false, false, kUnlocked, false, {0}, {"05/11"}, 0},
        FollowUpCase{"Flag2LockedMatchAlternateVendor", true, false, true, kLocked, false, {0}, {"05/15"}, 0},
        FollowUpCase{"NoFlag2MatchAlternateVendor", false, false, true, kUnlocked, false, {0}, kNone, 0},
        FollowUpCase{"NoFlag2LockedMatch", false, false, false, kLocked, false, {0}, {"05/11"}, 0},
        FollowUpCase{"Flag2NoLockStateMatch", true, false, false, kNoLockState, false, {11, 0}, {"05/11"}, 0},
        FollowUpCase{"Flag2UnknownLockNoMatches", true, false, false, kUnknown, false, {11, 11, 11}, kNone, 0},
        FollowUpCase{"Flag2MatchResetsTheCounter", true, false, false, kLocked, false, {11, 11, 0, 11, 11},
                     {"05/15", "05/11"}, 2},
        FollowUpCase{"Flag2UnlockedNoMatchSomeSlotsFree", true, true, false, kUnlocked, false, {11}, kNone, 0},
        FollowUpCase{"Flag2UnlockedNoMatchAllUsed", true, true, false, kUnlocked, true, {11}, {"05/16", "05/15"}, 0},
        FollowUpCase{"Flag2NoDisplayModeAllUsed", true, false, false, kUnlocked, true, {11}, {"05/15"}, 0},
        FollowUpCase{"NoFlag2UnlockedNoMatchAllUsed", false, true, false, kUnlocked, true, {11}, {"05/16"}, 0},
        FollowUpCase{"NoFlag2NoDisplayModeAllUsed", false, false, false, kUnlocked, true, {11}, kNone, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A device with the follow-up feature: a match while locked sends CmdOp15 and CmdOp11.
class FollowUpsOfAMatch : public StatesOnBridge {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetFeature(ferrowyn::sim::kFeatureFlag2, true);
  }
};

// The follow-ups follow LastResultCode as it stands once the lock is taken: a held
// identify capture accepted between the completion and the lock turns a posted match into
// 15, which asks for nothing. The test holds DeviceLock across the post and changes the
// code as the hold rule does.
TEST_F(FollowUpsOfAMatch, FollowTheResultCodeTheHoldRuleChangedMeanwhile) {
  UnderDeviceLock([](CBioDev& device) { device.ConsoleLockState = kLocked; });
  EnterCriticalSection(&device_->DeviceLock);
  const std::uint8_t input[] = {0};
  const NTSTATUS posted = Send(IOCTL_MOC_POST_MATCH_RESULT, input).status;  // completed before the lock
  device_->LastResultCode = 15;
  LeaveCriticalSection(&device_->DeviceLock);
  EXPECT_EQ(posted, STATUS_SUCCESS);
  EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT).status, STATUS_INVALID_PARAMETER);  // the handler has run
  EXPECT_EQ(CountOf("05/15"), 0u);
  EXPECT_EQ(CountOf("05/11"), 0u);
}

// A device with the follow-up feature and display-mode commands, every slot in use.
class CaptureStartWait : public StatesOnBridge {
 protected:
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetFeature(ferrowyn::sim::kFeatureFlag2, true);
    config.state.SetFeature(ferrowyn::sim::kFeatureDisplayModeCommands, true);
  }
  void SetUp() override {
    StatesOnBridge::SetUp();
    UnderDeviceLock([](CBioDev& device) {
      device.ConsoleLockState = kUnlocked;
      device.EnrolledCount = device.TemplateCapacity;
    });
  }
  void PostNoMatch() {
    const std::uint8_t input[] = {11};
    EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT, input).status, STATUS_SUCCESS);
  }
  // The request completes before its handler takes the idle reference of its first
  // follow-up section; a system sleep begun before that reference would keep the handler
  // waiting for D0 until resume, its wait not yet started. DeviceLock is held until the
  // handler has its reference, and the sleep waits until the reference is given back.
  void PostNoMatchAndLetTheWaitBegin() {
    ASSERT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
    EnterCriticalSection(&device_->DeviceLock);
    PostNoMatch();
    const bool referenced = Eventually([&] { return IdleReferences() == 1; });
    LeaveCriticalSection(&device_->DeviceLock);
    ASSERT_TRUE(referenced);
    ASSERT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  }
};

TEST_F(CaptureStartWait, CaptureWithinTheWaitEndsItWithoutACommand) {
  // Real time for this one: the capture must come within the 5000 ms wait.
  ferrowyn::clock::SetScale(1);
  PostNoMatch();
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  ferrowyn::clock::SetScale(kClockScale);
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
  EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT).status, STATUS_INVALID_PARAMETER);  // the wait has ended
  EXPECT_EQ(CountOf("05/15"), 0u);
  EXPECT_EQ(CountOf("05/16"), 0u);
}

TEST_F(CaptureStartWait, EnrolmentEndWaitsTwoSecondsThenSendsOnlyOp15) {
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_END).status, STATUS_SUCCESS);
  EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Commands(), std::vector<std::string>{"05/15"});
}

// Hazard of the waits: the device may have gone to sleep before the follow-up goes out. It
// is sent once the device is back in D0, never to a suspended device.
TEST_F(CaptureStartWait, FollowUpAfterTheWaitReachesAPoweredDevice) {
  ferrowyn::clock::SetScale(1);
  PostNoMatchAndLetTheWaitBegin();
  ferrowyn::wdf::SystemSuspend(host_.Device(), PowerActionSleep);
  ASSERT_TRUE(bridge_->Activity().suspended);
  ferrowyn::clock::SetScale(200);
  ASSERT_TRUE(Eventually([] { return AnyTraceContains("no capture within 5000 ms"); }));
  EXPECT_EQ(CountOf("05/15"), 0u);
  ferrowyn::wdf::SystemResume(host_.Device());
  EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"05/16", "05/15"}));
  EXPECT_TRUE(bridge_->Violations().empty()) << ferrowyn::sim::FormatViolations(bridge_->Violations());
}

// A capture that starts while the timed-out wait has given up the lock for its idle
// reference (here, while the system sleeps) ends the wait as one within it would: no
// follow-up goes out after the new start. The start is made under DeviceLock as
// CaptureData makes it, while the wait is held in its way back to D0.
TEST_F(CaptureStartWait, ACaptureStartedWhileTheTimedOutWaitWaitsForD0SendsNoFollowUp) {
  ferrowyn::clock::SetScale(1);
  PostNoMatchAndLetTheWaitBegin();
  ferrowyn::wdf::SystemSuspend(host_.Device(), PowerActionSleep);
  ferrowyn::clock::SetScale(200);
  ASSERT_TRUE(Eventually([] { return AnyTraceContains("no capture within 5000 ms"); }));
  UnderDeviceLock([](CBioDev& device) { device.CaptureStartedFlag = 1; });
  ferrowyn::wdf::SystemResume(host_.Device());
  EXPECT_EQ(Send(IOCTL_MOC_POST_MATCH_RESULT).status, STATUS_INVALID_PARAMETER);  // the wait has ended
  EXPECT_EQ(CountOf("05/15"), 0u);
  EXPECT_EQ(CountOf("05/16"), 0u);
}

}  // namespace
}  // namespace states_test
