// A cancel that meets the capture while a driver path holds DeviceLock: the framework runs
// the cancel routine inside the driver's own WdfRequestMarkCancelable when the cancel came
// first, on the marking thread (here the poll thread, with DeviceLock held), and a poll
// that finds the request cancelled ends the capture itself. Each line-up is driven with a
// gate in the bridge that holds the poll inside its status query, or with DeviceLock held
// by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/MocIoctl.h"
#include "driver/states/DevStates.h"
#include "platform/trace/Trace.h"
#include "tests/states/StatesOnBridge.h"
#include "tests/support/CommandGate.h"
#include "tests/support/TraceCapture.h"

namespace states_test {
namespace {

using ferrowyn::testing::AnyDriverTraceContains;

constexpr NTSTATUS kDeviceNotAvailable = static_cast<NTSTATUS>(0x800710DF);
constexpr NTSTATUS kBusy = static_cast<NTSTATUS>(0x8009800B);

class CancelDelivery : public StatesOnBridge {
 protected:
  std::shared_ptr<ferrowyn::usb::UsbBackend> Plug(std::shared_ptr<ferrowyn::sim::Bridge> bridge) override {
    gate_ = std::make_shared<ferrowyn::testing::CommandGate>(std::move(bridge));
    return gate_;
  }
  // Holds the poll inside its next status query (DeviceLock held, the request not
  // cancelable) and cancels the request there: the framework only notes the cancel, and
  // the poll's next mark meets the routine.
  void CancelDuringTheStatusQuery(PendingRequest& capture) {
    gate_->Close(0x45, 0x06);
    ASSERT_TRUE(gate_->WaitForArrivals(1));
    capture.Cancel();
  }
  // A line-up that deadlocks cannot be torn down: end the run with the failure.
  static void EndIfStuck(bool done, const char* what) {
    if (done) return;
    ADD_FAILURE() << what;
    std::fprintf(stderr, "%s: stopping the run\n", what);
    std::fflush(nullptr);
    std::_Exit(1);
  }

  std::shared_ptr<ferrowyn::testing::CommandGate> gate_;
};

// The routine runs on the poll thread: it must not join that thread.
TEST_F(CancelDelivery, ACancelMetByThePollsOwnMarkEndsThePollWithoutJoiningItself) {
  auto capture = StartCapture(WINBIO_PURPOSE_VERIFY);
  ASSERT_TRUE(WaitForPolls(1));
  ASSERT_NO_FATAL_FAILURE(CancelDuringTheStatusQuery(*capture));
  ferrowyn::trace::ClearCaptured();
  bridge_->ClearLog();
  gate_->Open();
  EndIfStuck(capture->Wait(), "the cancelled capture did not complete");
  EXPECT_EQ(capture->Result().status, STATUS_CANCELLED);
  EXPECT_TRUE(Eventually([&] { return device_->PollThreadsRunning.load() == 0; }));
  EXPECT_FALSE(AnyDriverTraceContains("poll thread wait 258"));
  EXPECT_EQ(State(), kStateD0Idle);
  EXPECT_EQ(device_->PendingCaptureRequest.load(), nullptr);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"45/06", "05/07"}));  // the status, then the abort
  EXPECT_TRUE(Eventually([&] { return IdleReferences() == 0; }));

  // The next capture is taken and polled as usual.
  auto next = StartCapture(WINBIO_PURPOSE_VERIFY);
  ASSERT_TRUE(WaitForPolls(2));
  bridge_->PlaceFinger();
  EXPECT_EQ(next->Result().status, STATUS_SUCCESS);
}

// Display off and the device going idle: D0 exit waits for DeviceLock, which the poll
// holds while the routine runs inside its mark; the routine must not wait for D0.
TEST_F(CancelDelivery, ACancelMetByThePollsOwnMarkWhileTheDeviceGoesIdleDoesNotWaitForD0) {
  RaiseDisplay(0);
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  ASSERT_TRUE(Eventually([&] { return IdleReferences() == 0; }));  // given back by the display-off poll
  ASSERT_NO_FATAL_FAILURE(CancelDuringTheStatusQuery(*capture));
  ferrowyn::trace::ClearCaptured();
  std::atomic<bool> idled{false};
  std::thread idler([&] { idled = ferrowyn::wdf::IdleNow(host_.Device()); });
  // D0 exit has signalled the poll and waits for DeviceLock.
  ASSERT_TRUE(Eventually([&] { return AnyDriverTraceContains("StopCapturePoll"); }));
  gate_->Open();
  EndIfStuck(capture->Wait(), "the cancel routine and D0 exit wait for each other");
  idler.join();
  EXPECT_EQ(capture->Result().status, kDeviceNotAvailable);
  EXPECT_TRUE(idled.load());
  EXPECT_EQ(State(), kStateD2Idle);
  EXPECT_EQ(CountOf("05/07"), 1u);
  EXPECT_FALSE(AnyDriverTraceContains("poll thread wait 258"));
}

// A capture request waiting for DeviceLock behind a poll that finds its request cancelled
// is taken as the new capture. The test holds DeviceLock and runs the poll's step itself
// (the held identify capture has no poll thread), with the cancel routine and the new
// request both lined up behind the lock.
TEST_F(CancelDelivery, ACaptureWaitingBehindACancelledPollIsTakenAsTheNewCapture) {
  HoldNextIdentify();
  auto first = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(Eventually([&] { return device_->PendingCaptureRequest.load() != nullptr; }));
  ASSERT_FALSE(PollRunning());
  ferrowyn::trace::ClearCaptured();
  bridge_->ClearLog();

  EnterCriticalSection(&device_->DeviceLock);
  first->Cancel();  // cancelable: the routine is called and waits for the lock
  const bool routineCalled = Eventually([&] { return AnyDriverTraceContains("OnRequestCancel"); });
  const long references = IdleReferences();
  auto second = StartCapture(WINBIO_PURPOSE_VERIFY);
  // The second request holds its temporary idle reference and waits for the lock.
  const bool secondWaits = Eventually([&] { return IdleReferences() == references + 1; });
  const UCHAR done = device_->PollCapture();
  const bool released = device_->PendingCaptureRequest.load() == nullptr;
  if (done == 1) device_->SetState(kStateD0Idle);  // as the poll loop does
  LeaveCriticalSection(&device_->DeviceLock);

  EXPECT_TRUE(routineCalled);
  EXPECT_TRUE(secondWaits);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(released) << "the cancelled capture is still held when the poll leaves the lock";
  EXPECT_EQ(first->Result().status, STATUS_CANCELLED);
  ASSERT_TRUE(WaitForPolls(1));
  EXPECT_FALSE(second->Done());
  EXPECT_EQ(State(), kStateD0Capture);
  // The abort of the cancelled capture went out before the new start.
  const std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], "05/07");
  EXPECT_EQ(commands[1], "05/05");
  bridge_->PlaceFinger();
  const Reply reply = second->Result();
  EXPECT_EQ(reply.status, STATUS_SUCCESS);
  EXPECT_NE(reply.status, kBusy);
}

}  // namespace
}  // namespace states_test
