// Cancellation: the race between a client's CancelIoEx and the driver's unmark-and-complete
// has exactly one winner; marking a request whose cancel already came runs the cancel
// routine on the marking thread before the mark returns; queued requests are cancelled by
// the framework without the driver, a presented non-cancelable one waits for the driver.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WdfTestDriver.h"
#include "platform/win32/Win32.h"

namespace {

using namespace wdftest;

void OnCancel(WDFREQUEST request) {
  Current().log.Add("cancel");
  if (Current().hooks.cancel) Current().hooks.cancel(request);
  else WdfRequestComplete(request, STATUS_CANCELLED);
}

// Hands the handle of each presented request to the test.
class Mailbox {
 public:
  void Put(WDFREQUEST request) {
    std::lock_guard guard(lock_);
    requests_.push_back(request);
    changed_.notify_all();
  }
  WDFREQUEST Take() {
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::seconds(20), [&] { return !requests_.empty(); })) return nullptr;
    WDFREQUEST request = requests_.front();
    requests_.erase(requests_.begin());
    return request;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<WDFREQUEST> requests_;
};

TEST(WdfCancel, CancelAgainstCompletionHasExactlyOneOwner) {
  Mailbox presented;
  // The driver's own lock between its completing side and its cancel routine: once the
  // routine has completed the request, the other side must not touch it any more.
  std::mutex driverLock;
  WDFREQUEST cancelledByRoutine = nullptr;
  std::atomic<int> completedByDriver{0};
  std::atomic<int> completedByCancel{0};
  std::atomic<int> unmarkSaidCancelled{0};
  Harness h;
  h.hooks.defaultIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    WdfRequestMarkCancelable(request, OnCancel);
    presented.Put(request);
  };
  h.hooks.cancel = [&](WDFREQUEST request) {
    std::lock_guard guard(driverLock);
    cancelledByRoutine = request;
    ++completedByCancel;
    WdfRequestComplete(request, STATUS_CANCELLED);
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();

  constexpr int kRounds = 300;
  int succeeded = 0;
  int aborted = 0;
  for (int round = 0; round < kRounds; ++round) {
    Call call(4);
    ASSERT_FALSE(call.Send(file, kCodeDefault));
    WDFREQUEST request = presented.Take();
    ASSERT_NE(request, nullptr);
    std::atomic<bool> go{false};
    std::thread driverSide([&] {
      while (!go) std::this_thread::yield();
      std::lock_guard guard(driverLock);
      if (cancelledByRoutine == request) return;
      const NTSTATUS status = WdfRequestUnmarkCancelable(request);
      if (status == STATUS_SUCCESS) {
        ++completedByDriver;
        WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, 4);
      } else if (status == STATUS_CANCELLED) {
        ++unmarkSaidCancelled;  // the routine owns it and will complete it
      }
    });
    go = true;
    CancelIoEx(file, &call.overlapped);
    driverSide.join();
    ASSERT_TRUE(call.Wait());
    if (call.Result(file)) {
      EXPECT_EQ(call.bytes, 4u);
      ++succeeded;
    } else {
      EXPECT_EQ(call.error, ERROR_OPERATION_ABORTED);
      ++aborted;
    }
  }
  EXPECT_EQ(succeeded, completedByDriver.load());
  EXPECT_EQ(aborted, completedByCancel.load());
  EXPECT_EQ(succeeded + aborted, kRounds);
  EXPECT_LE(unmarkSaidCancelled.load(), aborted);
  EXPECT_EQ(ferrowyn::wdf::LiveRequests(), 0u);
  CloseHandle(file);
}

// As Windows documents it: the routine runs before WdfRequestMarkCancelable returns, on the
// thread that marks, so a driver meets its own routine under whatever lock it holds there.
TEST(WdfCancel, MarkingACancelledRequestRunsTheRoutineOnTheCallingThreadBeforeItReturns) {
  Mailbox presented;
  std::thread::id routineThread;
  bool routineDone = false;
  Harness h;
  h.hooks.defaultIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) { presented.Put(request); };
  h.hooks.cancel = [&](WDFREQUEST request) {
    routineThread = std::this_thread::get_id();
    WdfRequestComplete(request, STATUS_CANCELLED);
    routineDone = true;
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  Call call;
  call.Send(file, kCodeDefault);
  WDFREQUEST request = presented.Take();
  ASSERT_NE(request, nullptr);

  // Not cancelable yet: the cancel is only noted.
  ASSERT_TRUE(CancelIoEx(file, &call.overlapped));
  EXPECT_FALSE(GetOverlappedResult(file, &call.overlapped, &call.bytes, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  WdfRequestMarkCancelable(request, OnCancel);
  EXPECT_TRUE(routineDone);
  EXPECT_EQ(routineThread, std::this_thread::get_id());
  EXPECT_EQ(h.log.Count("cancel"), 1u);
  ASSERT_TRUE(call.Wait());
  EXPECT_FALSE(call.Result(file));
  EXPECT_EQ(call.error, ERROR_OPERATION_ABORTED);
  CloseHandle(file);
}

TEST(WdfCancel, QueuedRequestIsCancelledByTheFrameworkAndPresentedOneWaitsForTheDriver) {
  Mailbox presented;
  Harness h;
  h.hooks.sequentialIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    h.log.Add("sequential");
    presented.Put(request);
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  Call held;
  Call queued;
  held.Send(file, kCodeSequential);
  WDFREQUEST request = presented.Take();
  ASSERT_NE(request, nullptr);
  queued.Send(file, kCodeSequential);
  ASSERT_TRUE(h.log.WaitFor("forwarded", 2));

  ASSERT_TRUE(CancelIoEx(file, &queued.overlapped));
  ASSERT_TRUE(queued.Wait());
  EXPECT_FALSE(queued.Result(file));
  EXPECT_EQ(queued.error, ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(CancelIoEx(file, &queued.overlapped));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

  // The held request is not cancelable: a cancel leaves it to the driver.
  ASSERT_TRUE(CancelIoEx(file, nullptr));
  EXPECT_FALSE(held.Signalled());
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, 0);
  ASSERT_TRUE(held.Wait());
  EXPECT_TRUE(held.Result(file));
  EXPECT_EQ(h.log.Count("sequential"), 1u);
  EXPECT_FALSE(CancelIoEx(file, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  CloseHandle(file);
}

TEST(WdfCancel, CancelIoExWithoutOverlappedReachesEveryRequestOfTheHandle) {
  Harness h;
  h.hooks.defaultIo = [&](WDFREQUEST request, std::size_t, std::size_t, ULONG) {
    WdfRequestMarkCancelable(request, OnCancel);
    h.log.Add("held");
  };
  ASSERT_TRUE(h.Bring());
  HANDLE file = h.Open();
  HANDLE other = h.Open();
  Call first;
  Call second;
  Call elsewhere;
  first.Send(file, kCodeDefault);
  second.Send(file, kCodeDefault);
  elsewhere.Send(other, kCodeDefault);
  ASSERT_TRUE(h.log.WaitFor("held", 3));
  ASSERT_TRUE(CancelIoEx(file, nullptr));
  ASSERT_TRUE(first.Wait());
  ASSERT_TRUE(second.Wait());
  EXPECT_FALSE(first.Result(file));
  EXPECT_FALSE(second.Result(file));
  EXPECT_EQ(second.error, ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(elsewhere.Signalled());
  CloseHandle(other);  // closing a handle cancels what is outstanding on it
  ASSERT_TRUE(elsewhere.Wait());
  EXPECT_EQ(h.log.Count("cancel"), 3u);
  CloseHandle(file);
}

}  // namespace
