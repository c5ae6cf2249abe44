// The capture request: the parameter checks and their replies, a completed capture with
// its reply bytes, the capture statuses the device answers, and a second capture request
// while one is held.
#include <gtest/gtest.h>

#include <ostream>

#include "common/MocIoctl.h"
#include "driver/states/DevStates.h"
#include "tests/states/StatesOnBridge.h"

namespace states_test {
namespace {

constexpr NTSTATUS kBusy = static_cast<NTSTATUS>(0x8009800B);

using CaptureTest = StatesOnBridge;

TEST_F(CaptureTest, CompletedCaptureCarriesTheReplyAndEndsInD0Idle) {
  constexpr std::size_t kOutput = 200;
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL, kOutput);
  ASSERT_TRUE(WaitForPolls(2));
  EXPECT_FALSE(capture->Done());
  EXPECT_EQ(State(), kStateD0Capture);
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 1; }));  // the capture keeps the device in D0
  bridge_->PlaceFinger();

  const Reply reply = capture->Result();
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.information, kOutput);
  std::vector<std::uint8_t> expected(kOutput, 0);
  const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> fields = {
      {0, {0xA0, 0, 0, 0}}, {8, {1, 0, 0, 0}},     {16, {0x88, 0, 0, 0}},        {24, {0x20, 0, 0, 0}},
      {32, {0x50, 0, 0, 0}}, {56, {0x20}},         {65, {WINBIO_PURPOSE_ENROLL}}, {92, {0x1B, 0x00, 0x01, 0x04}},
      {134, {8}},
  };
  for (const auto& [offset, bytes] : fields) std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
  EXPECT_EQ(reply.output, expected);

  EXPECT_TRUE(WaitForState(kStateD0Idle));
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  EXPECT_EQ(device_->PendingCaptureRequest.load(), nullptr);
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "05/05");
  EXPECT_EQ(CountOf("05/05"), 1u);
  EXPECT_EQ(CountOf("05/07"), 0u);
  for (const std::uint8_t purpose : ParametersOf("45/06")) EXPECT_EQ(purpose, WINBIO_PURPOSE_ENROLL);
  EXPECT_EQ(device_->CaptureStatusBlock[0], 0);
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle;
  ASSERT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
  EXPECT_EQ(idle.IdleCaps, IdleCannotWakeFromS0);
}

// A client whose request is answered at once: the checks of CaptureData.
struct RefusedCase {
  const char* name;
  std::vector<std::uint8_t> input;
  std::size_t output;
  NTSTATUS status;
  ULONG_PTR information;
  std::vector<std::uint8_t> replyHead;  // the bytes the client gets back
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> ErrorReply(std::uint32_t result) {
  std::vector<std::uint8_t> reply(24, 0);
  reply[0] = 24;
  for (int i = 0; i < 4; ++i) reply[4 + i] = static_cast<std::uint8_t>(result >> (8 * i));
  return reply;
}

class CaptureRefusal : public StatesOnBridge, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CaptureRefusal, AnswersWithoutTouchingTheDevice) {
  const RefusedCase& c = GetParam();
  const Reply reply = Send(IOCTL_BIOMETRIC_CAPTURE_DATA, c.input, c.output);
  EXPECT_EQ(reply.status, c.status);
  EXPECT_EQ(reply.information, c.information);
  ASSERT_GE(reply.output.size(), c.replyHead.size());
  EXPECT_EQ(std::vector<std::uint8_t>(reply.output.begin(), reply.output.begin() + c.replyHead.size()), c.replyHead);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(device_->CapturePurpose.load(), 0);
  EXPECT_EQ(device_->CaptureStartedFlag.load(), 0u);
  EXPECT_EQ(State(), kStateD0Idle);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CaptureRefusal,
    ::testing::Values(
        RefusedCase{"Purpose3", CaptureParameters(3), 161, STATUS_SUCCESS, 24, ErrorReply(0x8009800E)},
        RefusedCase{"Purpose3Flags10", CaptureParameters(3, 0x10), 161, STATUS_SUCCESS, 24, ErrorReply(0x8009800D)},
        RefusedCase{"Purpose0", CaptureParameters(0), 161, STATUS_SUCCESS, 24, ErrorReply(0x8009800E)},
        RefusedCase{"Purpose20", CaptureParameters(0x20), 161, STATUS_SUCCESS, 24, ErrorReply(0x8009800E)},
        RefusedCase{"FormatOwner", CaptureParameters(4, 0x20, 28), 161, STATUS_SUCCESS, 24, ErrorReply(0x8009800C)},
        RefusedCase{"FormatType", CaptureParameters(4, 0x20, 27, 0x0402), 161, STATUS_SUCCESS, 24,
                    ErrorReply(0x8009800C)},
        RefusedCase{"FlagsZero", CaptureParameters(4, 0), 161, STATUS_SUCCESS, 24, ErrorReply(0x8009800D)},
        RefusedCase{"FormatAndFlags", CaptureParameters(4, 0x10, 28), 161, STATUS_SUCCESS, 24,
                    ErrorReply(0x8009800D)},
        RefusedCase{"Output160", CaptureParameters(4), 160, STATUS_SUCCESS, 4, {161, 0, 0, 0}},
        RefusedCase{"Output4", CaptureParameters(4), 4, STATUS_SUCCESS, 4, {161, 0, 0, 0}},
        RefusedCase{"Output3", CaptureParameters(4), 3, E_INVALIDARG, 0, {kUntouched, kUntouched, kUntouched}},
        RefusedCase{"Input31", std::vector<std::uint8_t>(31, 0), 161, E_INVALIDARG, 0, {kUntouched}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every accepted purpose starts the device's capture with it and is polled with it.
class AcceptedPurpose : public StatesOnBridge, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(AcceptedPurpose, StartsPollsAndAbortsWithThePurpose) {
  const std::uint8_t purpose = GetParam();
  auto capture = StartCapture(purpose);
  ASSERT_TRUE(WaitForPolls(1));
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, STATUS_CANCELLED);
  EXPECT_EQ(ParametersOf("05/05"), std::vector<std::uint8_t>{purpose});
  EXPECT_EQ(ParametersOf("05/07"), std::vector<std::uint8_t>{purpose});
  EXPECT_EQ(ParametersOf("45/06").front(), purpose);
}

INSTANTIATE_TEST_SUITE_P(Purposes, AcceptedPurpose, ::testing::Values(1, 2, 4, 8, 16, 0x80));

TEST_F(CaptureTest, FailedStatusQueryCompletesUnsuccessfulAndEndsTheCapture) {
  bridge_->Inject(ferrowyn::sim::Fault::Timeout().AtCommand(0x45, 0x06, 2));
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  EXPECT_EQ(capture->Result().status, STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(WaitForState(kStateD0Idle));
  EXPECT_EQ(device_->CaptureStatusBlock, (std::array<UCHAR, 5>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(device_->PendingCaptureRequest.load(), nullptr);
  // The next capture is accepted as usual.
  auto next = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  bridge_->PlaceFinger();
  EXPECT_EQ(next->Result().status, STATUS_SUCCESS);
}

TEST_F(CaptureTest, FailedStartCompletesUnsuccessfulAndLeavesTheState) {
  bridge_->Inject(ferrowyn::sim::Fault::FailedStatus(1).AtCommand(0x05, 0x05));
  EXPECT_EQ(Send(IOCTL_BIOMETRIC_CAPTURE_DATA, CaptureParameters(WINBIO_PURPOSE_ENROLL), kCaptureOutput).status,
            STATUS_UNSUCCESSFUL);
  EXPECT_EQ(State(), kStateD0Idle);
  EXPECT_EQ(device_->CaptureStartedFlag.load(), 0u);
  // Its idle reference stays with the driver; the next capture does not add a second one.
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 1; }));
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 1; }));
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
}

TEST_F(CaptureTest, SecondCaptureWhileOneIsPolledWaitsAndBecomesTheNextCapture) {
  auto first = StartCapture(WINBIO_PURPOSE_VERIFY);
  ASSERT_TRUE(WaitForPolls(1));
  auto second = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(3));
  EXPECT_FALSE(second->Done());
  EXPECT_EQ(CountOf("05/05"), 1u);  // the second waits for the device lock
  bridge_->PlaceFinger();
  EXPECT_EQ(first->Result().status, STATUS_SUCCESS);
  const Reply reply = second->Result();  // the finger is still down
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_EQ(reply.output[65], WINBIO_PURPOSE_IDENTIFY);
  EXPECT_EQ(ParametersOf("05/05"), (std::vector<std::uint8_t>{WINBIO_PURPOSE_VERIFY, WINBIO_PURPOSE_IDENTIFY}));
}

// The hold rule: an identify capture after a match posted while the console was locked.
using HeldCapture = StatesOnBridge;

TEST_F(HeldCapture, IsHeldWithoutPollingUntilCancelled) {
  HoldNextIdentify();
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(Eventually([&] { return device_->PendingCaptureRequest.load() != nullptr; }));
  UnderDeviceLock([](CBioDev&) {});  // CaptureData has left the lock
  EXPECT_EQ(device_->LastResultCode.load(), 15);
  EXPECT_EQ(device_->ConsoleLockState, 0xFFFFFFFFu);
  EXPECT_FALSE(PollRunning());
  EXPECT_EQ(CountOf("45/06"), 0u);

  capture->Cancel();
  EXPECT_EQ(capture->Result().status, STATUS_CANCELLED);
  EXPECT_EQ(State(), kStateD0Idle);

  // The rule applied once: the next identify capture is polled.
  auto next = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  next->Cancel();
  EXPECT_EQ(next->Result().status, STATUS_CANCELLED);
}

TEST_F(HeldCapture, SecondCaptureIsRefusedAsBusyAfterASecondStart) {
  HoldNextIdentify();
  auto held = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(Eventually([&] { return device_->PendingCaptureRequest.load() != nullptr; }));
  const Reply busy = Send(IOCTL_BIOMETRIC_CAPTURE_DATA, CaptureParameters(WINBIO_PURPOSE_VERIFY), kCaptureOutput);
  EXPECT_EQ(busy.status, kBusy);
  EXPECT_EQ(ParametersOf("05/05"), (std::vector<std::uint8_t>{WINBIO_PURPOSE_IDENTIFY, WINBIO_PURPOSE_VERIFY}));
  EXPECT_EQ(device_->CapturePurpose.load(), WINBIO_PURPOSE_VERIFY);
  EXPECT_FALSE(held->Done());
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 1; }));  // one reference for the captures, not two
  held->Cancel();
  EXPECT_EQ(held->Result().status, STATUS_CANCELLED);
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
}

TEST_F(HeldCapture, IsPolledAfterAD0ExitAndEntry) {
  HoldNextIdentify();
  RaiseDisplay(0);  // no idle reference is kept for the display-off capture once polled
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(Eventually([&] { return device_->PendingCaptureRequest.load() != nullptr; }));
  UnderDeviceLock([](CBioDev& device) { device.GiveBackIdleReference(); });
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(host_.Device()));
  EXPECT_EQ(State(), kStateD2Capture);
  EXPECT_EQ(CountOf("45/06"), 0u);
  // A request for the sequential queue brings the device back to D0.
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1).status, STATUS_SUCCESS);
  ASSERT_TRUE(WaitForPolls(2));
  EXPECT_EQ(State(), kStateD0Capture);
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
}

// A device that lost its capture answers "restart": the driver starts it again and goes on.
TEST_F(HeldCapture, RestartStatusStartsTheCaptureAgainAndPollingGoesOn) {
  HoldNextIdentify();
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(Eventually([&] { return device_->PendingCaptureRequest.load() != nullptr; }));
  UnderDeviceLock([](CBioDev& device) { device.GiveBackIdleReference(); });
  bridge_->PowerCycle();  // no exchange is running: the held capture is not polled
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(host_.Device()));
  bridge_->ClearLog();
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1).status, STATUS_SUCCESS);
  ASSERT_TRUE(WaitForPolls(3));
  EXPECT_EQ(Commands()[0], "45/06");  // the D0 entry's poll...
  EXPECT_EQ(Commands()[1], "05/05");  // ...answered "restart"
  EXPECT_EQ(ParametersOf("05/05"), (std::vector<std::uint8_t>{WINBIO_PURPOSE_IDENTIFY}));
  EXPECT_FALSE(capture->Done());
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
}

TEST_F(HeldCapture, RuleAtD0EntryKeepsTheRequestHeldInD0Idle) {
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(WaitForPolls(1));
  ASSERT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  // The device idles with the capture held; then a match is posted while locked.
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(host_.Device()));
  EXPECT_EQ(State(), kStateD2Capture);
  HoldNextIdentify();
  const std::size_t polls = CountOf("45/06");
  EXPECT_EQ(Send(IOCTL_MOC_CHECK_SLOTS_FULL, {}, 1).status, STATUS_SUCCESS);
  EXPECT_EQ(State(), kStateD0Idle);
  EXPECT_EQ(CountOf("45/06"), polls);
  EXPECT_EQ(device_->LastResultCode.load(), 15);
  EXPECT_FALSE(capture->Done());
  // Held in D0Idle, and then in D2Idle once the device idles again: the cancel still
  // completes it.
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(host_.Device()));
  EXPECT_EQ(State(), kStateD2Idle);
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, static_cast<NTSTATUS>(0x800710DF));
  EXPECT_EQ(State(), kStateD0Idle);
}

}  // namespace
}  // namespace states_test
