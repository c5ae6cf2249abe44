// Cancelling the held capture request from the client (CancelIoEx): the completion status
// by display state, what the cancel resets, a cancel while the device idles, and the end
// of a held capture when the device is removed.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>

#include "driver/states/DevStates.h"
#include "platform/trace/Trace.h"
#include "tests/states/StatesOnBridge.h"
#include "tests/support/TraceCapture.h"

namespace states_test {
namespace {

// The low word 0x10DF is 4319, the Win32 error the client sees in the Off row, just as
// STATUS_CANCELLED reaches it as 995.
constexpr NTSTATUS kDeviceNotAvailable = static_cast<NTSTATUS>(0x800710DF);

using ferrowyn::testing::AnyTraceContains;

struct DisplayCase {
  const char* name;
  std::optional<std::uint8_t> display;  // none: no notification yet (unknown)
  NTSTATUS completion;
  DWORD clientError;
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class CancelByDisplay : public StatesOnBridge, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(CancelByDisplay, CompletesWithTheStatusOfTheDisplayState) {
  const DisplayCase& c = GetParam();
  // This tests whether a value is present, not what it is: Off holds 0 and is still raised, while
  // Unknown raises nothing and leaves the driver's initial display state.
  if (c.display) RaiseDisplay(*c.display);
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  // Set by hand once the capture is being polled, so that the zero expected below can only come
  // from the cancel.
  device_->EnrollActiveFlag = 1;
  capture->Cancel();
  const Reply reply = capture->Result();
  EXPECT_EQ(reply.status, c.completion);
  EXPECT_EQ(reply.error, c.clientError);
  EXPECT_EQ(device_->EnrollActiveFlag.load(), 0u);
  EXPECT_EQ(device_->CaptureStartedFlag.load(), 0u);
  EXPECT_EQ(device_->PendingCaptureRequest.load(), nullptr);
  EXPECT_EQ(State(), kStateD0Idle);
  EXPECT_EQ(ParametersOf("05/07"), std::vector<std::uint8_t>{WINBIO_PURPOSE_ENROLL});
  // Waited for rather than read once, because the reference may be given back slightly after the
  // client has its reply.
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle;
  ASSERT_TRUE(ferrowyn::wdf::IdleSettingsAssigned(host_.Device(), &idle));
  EXPECT_EQ(idle.IdleCaps, IdleCannotWakeFromS0);
  // The poll is over: no status query follows the abort.
  const std::vector<std::string> commands = Commands();
  EXPECT_EQ(commands.back(), "05/07");
}

INSTANTIATE_TEST_SUITE_P(Display, CancelByDisplay,
                         ::testing::Values(DisplayCase{"Unknown", std::nullopt, STATUS_CANCELLED, 995},
                                           DisplayCase{"Off", 0, kDeviceNotAvailable, 4319},
                                           DisplayCase{"On", 1, STATUS_CANCELLED, 995},
                                           DisplayCase{"Dimmed", 2, STATUS_CANCELLED, 995}),
                         [](const auto& info) { return std::string(info.param.name); });

using CaptureCancel = StatesOnBridge;

TEST_F(CaptureCancel, FailedAbortStillCompletesTheRequestAsCancelled) {
  // The abort command itself, 05/07, is made to fail. The client must still get its request back,
  // and the state must still leave the capture.
  bridge_->Inject(ferrowyn::sim::Fault::FailedStatus(1).AtCommand(0x05, 0x07));
  auto capture = StartCapture(WINBIO_PURPOSE_VERIFY);
  ASSERT_TRUE(WaitForPolls(1));
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, STATUS_CANCELLED);
  EXPECT_EQ(State(), kStateD0Idle);
}

TEST_F(CaptureCancel, CancelInD2CaptureSetsD0IdleFirstThenCompletes) {
  // With the display off, a polled capture keeps no idle reference. That is what lets the count
  // reach 0 and IdleNow suspend the device with the request still held.
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  ASSERT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
  ASSERT_TRUE(ferrowyn::wdf::IdleNow(host_.Device()));
  EXPECT_EQ(State(), kStateD2Capture);
  EXPECT_TRUE(bridge_->Activity().suspended);
  // Drops the traces of the way into D2Capture, so the transition matched below belongs to the
  // cancel.
  ferrowyn::trace::ClearCaptured();
  capture->Cancel();
  EXPECT_EQ(capture->Result().status, kDeviceNotAvailable);
  EXPECT_EQ(State(), kStateD0Idle);
  EXPECT_TRUE(AnyTraceContains("D2Capture -> D0Idle"));
  // The abort went to a device brought back to D0 for it.
  EXPECT_EQ(CountOf("05/07"), 1u);
  EXPECT_EQ(Power(), WdfPowerDeviceD0);
}

// There is no wait for a poll here, so the cancel may arrive before or after the driver holds the
// request. Twenty rounds give both orders a chance, and each round takes its result before the
// next capture starts.
TEST_F(CaptureCancel, CancelRightAfterTheRequestIsSentIsCompletedOnce) {
  for (int round = 0; round < 20; ++round) {
    auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
    capture->Cancel();
    const Reply reply = capture->Result();
    EXPECT_EQ(reply.status, STATUS_CANCELLED) << "round " << round;
  }
  EXPECT_TRUE(WaitForState(kStateD0Idle));
  EXPECT_EQ(device_->PendingCaptureRequest.load(), nullptr);
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));
}

TEST_F(CaptureCancel, RemovalWhileACaptureIsHeldCompletesIt) {
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  host_.RemoveDevice();
  // The device context goes away with the device, so the pointer is dropped and only the client's
  // side of the request is examined afterwards.
  device_ = nullptr;
  EXPECT_EQ(capture->Result().status, STATUS_CANCELLED);
}

}  // namespace
}  // namespace states_test
