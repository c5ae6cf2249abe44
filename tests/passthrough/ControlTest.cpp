// PassThroughControl's own work around the handlers: the bookkeeping before an
// identification and the after-effects of a successful begin, commit and duplicate check.
#include "platform/win32/SystemConfig.h"
#include "tests/passthrough/PassThroughFixture.h"
#include "tests/sim/DeviceSteps.h"

namespace passthrough_test {
namespace {

using ferrowyn::sim::Fault;
using ferrowyn::sim::Finger;
using ferrowyn::sim::testing::Join;
using ferrowyn::sim::testing::kEnrolPurpose;
using ferrowyn::sim::testing::SecureId;

using AfterEffects = PassThroughTest;

// Follows EnrollActiveFlag through one enrolment: a begin that fails on the device leaves it at 0,
// the repeated begin sets it to 1, a failed duplicate check keeps it at 1 and the successful check
// clears it.
TEST_F(AfterEffects, EnrolmentIsUnderWayFromASuccessfulBeginToASuccessfulDuplicateCheck) {
  bridge_->Inject(Fault::FailedStatus(2).AtCommand(0x05, 0x20));
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {1}).status, STATUS_DATA_ERROR);
  EXPECT_EQ(device_->EnrollActiveFlag, 0u) << "a failed begin starts nothing";

  // The injected fault fires once, so the same request now meets a device that answers normally.
  ASSERT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {1}).status, STATUS_SUCCESS);
  EXPECT_EQ(device_->EnrollActiveFlag, 1u);
  Touch(kEnrolPurpose);
  ASSERT_EQ(Send(IOCTL_MOC_ACCEPT_SAMPLE, {kEnrolPurpose}, 9).status, STATUS_SUCCESS);

  // Three bytes arrive where the check needs the device's whole 34-byte answer, which with the
  // leading session flag makes up the 35 asked for. The repeated check needs no new touch or
  // sample.
  bridge_->Inject(Fault::ShortRead(3).AtCommand(0x45, 0x10));
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_DUPLICATE, {}, 35).status, STATUS_INFO_LENGTH_MISMATCH);
  EXPECT_EQ(device_->EnrollActiveFlag, 1u) << "a failed check ends nothing";
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_DUPLICATE, {}, 35).status, STATUS_SUCCESS);
  EXPECT_EQ(device_->EnrollActiveFlag, 0u);
}

// The flag is set by hand and must survive a commit that fails for want of a begin. It is still 1
// when the enrolment starts, so the final 0 shows the clearing.
TEST_F(AfterEffects, OnlyASuccessfulCommitClearsTheCaptureStart) {
  device_->CaptureStartedFlag.store(1);
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_COMMIT, Join({{1}, SecureId(1)})).status, STATUS_DATA_ERROR);
  EXPECT_EQ(device_->CaptureStartedFlag.load(), 1u);
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(0, SecureId(1), 1, Finger::WithNumber(3)));
  EXPECT_EQ(device_->CaptureStartedFlag.load(), 0u);
}

// Begin takes a single slot byte; with two the request is refused and the flag must stay
// untouched.
TEST_F(AfterEffects, SizeRefusalHasNoAfterEffect) {
  EXPECT_EQ(Send(IOCTL_MOC_ENROLL_BEGIN, {1, 2}).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(device_->EnrollActiveFlag, 0u);
}

using IdentifyDispatch = PassThroughTest;

TEST_F(IdentifyDispatch, RecordsTheLockStateAndCountsTheTemplatesFirst) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(0, SecureId(1), 1, Finger::WithNumber(3)));
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(6, SecureId(2), 1, Finger::WithNumber(4)));
  ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_LOCK);
  PrepareDeviceFor(IOCTL_MOC_IDENTIFY);
  ClearLog();
  ASSERT_EQ(Send(IOCTL_MOC_IDENTIFY, {}, 42).status, STATUS_SUCCESS);
  EXPECT_EQ(device_->ConsoleLockState, 0u);
  EXPECT_EQ(device_->EnrolledCount, 2u);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"45/0E", "45/22"})) << "the table is counted before the identify";
}

// On a device with follow-up commands, a successful commit is followed by the wait for the
// next capture start, after the lock is left; without a capture start the device gets its
// follow-up command.
class FollowUpDevice : public PassThroughTest {
  void Configure(ferrowyn::sim::BridgeConfig& config) override {
    config.state.SetFeature(ferrowyn::sim::kFeatureFlag2, true);
  }
};

TEST_F(FollowUpDevice, CommitWaitsForACaptureStartThenSendsTheFollowUp) {
  ASSERT_NO_FATAL_FAILURE(EnrolThroughDriver(0, SecureId(1), 1, Finger::WithNumber(3)));
  const std::vector<std::string> commands = Commands();
  // Must stop the test here: with fewer than two commands the unsigned size() - 2 below would wrap
  // around.
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "85/21");
  EXPECT_EQ(commands.back(), "05/15");
}

}  // namespace
}  // namespace passthrough_test
