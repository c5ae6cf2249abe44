// Races between the driver's threads: record reads against the capture poll, the display
// notification against bring-up, and a poll stop that comes before the poll exists.
// ThreadSanitizer reports an unguarded access.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/MocIoctl.h"
#include "driver/states/DevStates.h"
#include "platform/trace/Trace.h"
#include "tests/states/StatesOnBridge.h"
#include "tests/support/TraceCapture.h"

namespace states_test {
namespace {

// Record reads while the poll publishes capture statuses (ThreadSanitizer checks the block).
TEST_F(StatesOnBridge, RecordReadsDuringAPolledCapture) {
  auto capture = StartCapture(WINBIO_PURPOSE_ENROLL);
  ASSERT_TRUE(WaitForPolls(1));
  for (int round = 0; round < 40; ++round) {
    const Reply reply = Send(IOCTL_MOC_RECORD_READ, {}, 16);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    if (round % 10 == 9) ASSERT_TRUE(WaitForPolls(static_cast<std::size_t>(round / 10 + 2)));
  }
  bridge_->PlaceFinger();
  ASSERT_TRUE(capture->Wait());
  // The reply carries the published block's detail bytes.
  const Reply reply = Send(IOCTL_MOC_RECORD_READ, {}, 16);
  ASSERT_GE(reply.output.size(), 5u);
  std::array<UCHAR, 5> block{};
  {
    const std::lock_guard guard(device_->CaptureStatusLock);
    block = device_->CaptureStatusBlock;
  }
  EXPECT_EQ(block[0], 0);
  EXPECT_TRUE(std::equal(block.begin() + 1, block.end(), reply.output.begin() + 1));
}

// Display notifications from before bring-up begins until it has ended.
class DisplayDuringBringUp : public StatesOnBridge {
 protected:
  void ConfigureSystem() override {
    raiser_ = std::thread([this] {
      std::uint8_t state = 1;
      while (!stop_.load()) {
        ferrowyn::win32::RaiseDisplayState(state);
        state ^= 1;
      }
    });
  }
  void StopRaising() {
    stop_ = true;
    if (raiser_.joinable()) raiser_.join();
  }
  void TearDown() override {
    StopRaising();
    StatesOnBridge::TearDown();
  }

  std::atomic<bool> stop_{false};
  std::thread raiser_;
};

TEST_F(DisplayDuringBringUp, TheDeviceComesUpAndFollowsTheDisplay) {
  StopRaising();
  RaiseDisplay(1);
  EXPECT_EQ(device_->DisplayState.load(), 1);
  auto capture = StartCapture(WINBIO_PURPOSE_VERIFY);
  ASSERT_TRUE(WaitForPolls(1));
  bridge_->PlaceFinger();
  ASSERT_TRUE(capture->Wait());
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
}

// A system sleep whose D0 exit signals the poll to stop while a capture request holds
// DeviceLock, before that request has started its poll: the poll the request then starts
// must stop all the same, so D0 exit ends without a touch. The test holds DeviceLock and
// starts the poll as D0Idle::Capture does under the lock (the held identify capture has
// no poll of its own).
TEST_F(StatesOnBridge, AStopSignalledBeforeThePollExistsStillStopsIt) {
  HoldNextIdentify();
  auto capture = StartCapture(WINBIO_PURPOSE_IDENTIFY);
  ASSERT_TRUE(Eventually([&] { return device_->PendingCaptureRequest.load() != nullptr; }));
  ASSERT_FALSE(PollRunning());
  ferrowyn::trace::ClearCaptured();

  EnterCriticalSection(&device_->DeviceLock);
  std::thread sleeper([&] { ferrowyn::wdf::SystemSuspend(host_.Device(), PowerActionSleep); });
  const bool signalled =
      Eventually([&] { return ferrowyn::testing::AnyDriverTraceContains("StopCapturePoll"); });
  device_->StartCapturePoll();
  const bool bornStopped =
      device_->PollStopEvent != nullptr && WaitForSingleObject(device_->PollStopEvent, 0) == WAIT_OBJECT_0;
  LeaveCriticalSection(&device_->DeviceLock);

  EXPECT_TRUE(signalled);
  EXPECT_TRUE(bornStopped) << "the stop came before the poll and was lost";
  const bool slept = ferrowyn::wdf::WaitForPowerState(host_.Device(), WdfPowerDeviceD3, kLongWait);
  if (!slept) bridge_->PlaceFinger();  // the poll kept the lock: end the capture to unwind
  sleeper.join();
  ASSERT_TRUE(slept);
  EXPECT_EQ(State(), kStateD2Capture);
  EXPECT_FALSE(capture->Done());

  // Back from sleep, the held capture is polled again and completes.
  ferrowyn::wdf::SystemResume(host_.Device());
  ASSERT_TRUE(WaitForPolls(1));
  bridge_->PlaceFinger();
  EXPECT_EQ(capture->Result().status, STATUS_SUCCESS);
}

}  // namespace
}  // namespace states_test
