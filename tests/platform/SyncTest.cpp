// Events and critical sections: the release rules of both event kinds, time-outs, and the
// recursion and thread ownership of critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/Faults.h"
#include "platform/win32/Win32.h"

namespace {

using namespace std::chrono_literals;

// Polls a condition with a generous bound; only a broken build takes that long.
template <class Condition>
bool Eventually(Condition condition) {
  // The steady clock is not moved by changes of the system time, so the bound holds even if the
  // wall clock jumps.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    // The condition is tested before the deadline, so one that already holds returns true without
    // a sleep.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

constexpr DWORD kLongWaitMs = 30000;

struct EventCase {
  // Used as the suffix of the test's name, so it must be unique in the list and hold only
  // characters GoogleTest accepts there.
  const char* name;
  BOOL manualReset;
  BOOL initialState;
  DWORD firstWait;
  DWORD secondWait;
};

class EventState : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventState, SuccessiveWaitsSeeTheResetRule) {
  const EventCase& c = GetParam();
  HANDLE event = CreateEventW(nullptr, c.manualReset, c.initialState, nullptr);
  ASSERT_NE(event, nullptr);
  // A zero time-out polls without blocking. A successful wait consumes the signal of an auto-reset
  // event: AutoSignalled gives WAIT_OBJECT_0 and then WAIT_TIMEOUT, while ManualSignalled gives
  // WAIT_OBJECT_0 twice.
  EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
  EXPECT_EQ(WaitForSingleObject(event, 10), c.secondWait);
  EXPECT_TRUE(CloseHandle(event));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EventState,
    ::testing::Values(EventCase{"AutoSignalled", FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
                      EventCase{"ManualSignalled", TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
                      EventCase{"AutoClear", FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
                      EventCase{"ManualClear", TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts threads that each wait once on the event and counts the waits that succeeded. A wait that
// times out is not counted, so Join comes back even when a signal is missing. The threads hold a
// pointer to this object, so it must stay where it was built.
class Waiters {
 public:
  Waiters(HANDLE event, int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this, event] {
        if (WaitForSingleObject(event, kLongWaitMs) == WAIT_OBJECT_0) ++released_;
      });
  }
  // Destroying a joinable std::thread ends the process, so the join also has to happen when a
  // failed ASSERT leaves the test early.
  ~Waiters() { Join(); }
  void Join() {
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  int Released() const { return released_; }

 private:
  std::atomic<int> released_{0};
  std::vector<std::thread> threads_;
};

TEST(Events, AutoResetReleasesOneWaiterPerSignal) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  Waiters waiters(event, 3);
  for (int signal = 1; signal <= 3; ++signal) {
    ASSERT_TRUE(SetEvent(event));
    // Polls for "at least", so two waiters released by one signal end the poll at once and fail
    // the exact comparison below, instead of running into the time limit.
    ASSERT_TRUE(Eventually([&] { return waiters.Released() >= signal; }));
    std::this_thread::sleep_for(20ms);  // room for a wrongly released second waiter
    EXPECT_EQ(waiters.Released(), signal);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the released waiter resets the event";
  }
  // The event is closed only after the waiters are done with its handle.
  waiters.Join();
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Events, ManualResetReleasesAllWaitersAndStaysSignalled) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  Waiters waiters(event, 3);
  ASSERT_TRUE(SetEvent(event));
  // One signal has to let all three threads through; a waiter left behind would time out and be
  // missing from the count.
  waiters.Join();
  EXPECT_EQ(waiters.Released(), 3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Events, CreationFaultFailsWithTheFaultValue) {
  ferrowyn::faults::Scope faults;
  ferrowyn::faults::Arm("CreateEventW", {ERROR_NO_SYSTEM_RESOURCES});
  // Cleared first, so the error read below was set by the failing call.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NO_SYSTEM_RESOURCES);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(event, nullptr) << "the fault fires once";
  CloseHandle(event);
}

class CriticalSection : public ::testing::Test {
 protected:
  void SetUp() override { InitializeCriticalSection(&section_); }
  void TearDown() override { DeleteCriticalSection(&section_); }

  // Whether another thread can take the section right now (it gives it back at once).
  bool OtherThreadCanEnter() {
    // A plain bool is enough: join makes the thread's write visible before the value is read.
    bool entered = false;
    // The question needs a thread of its own, because a try from the owning thread would succeed.
    // The leave happens in there too, since a section must be left by the thread that entered it.
    std::thread([&] {
      entered = TryEnterCriticalSection(&section_) != FALSE;
      if (entered) LeaveCriticalSection(&section_);
    }).join();
    return entered;
  }

  CRITICAL_SECTION section_{};
};

TEST_F(CriticalSection, OwnerReentersAndHoldsUntilTheLastLeave) {
  EnterCriticalSection(&section_);
  EnterCriticalSection(&section_);
  // This try counts as a third entry. Two leaves therefore bring the count from 3 to 1, and the
  // section is free after the third.
  EXPECT_TRUE(TryEnterCriticalSection(&section_)) << "the owner may enter again";
  EXPECT_FALSE(OtherThreadCanEnter());
  LeaveCriticalSection(&section_);
  LeaveCriticalSection(&section_);
  EXPECT_FALSE(OtherThreadCanEnter()) << "still held once";
  LeaveCriticalSection(&section_);
  EXPECT_TRUE(OtherThreadCanEnter());
}

TEST_F(CriticalSection, EnterWaitsForTheOwner) {
  std::atomic<bool> entered{false};
  EnterCriticalSection(&section_);
  std::thread other([&] {
    EnterCriticalSection(&section_);
    entered = true;
    LeaveCriticalSection(&section_);
  });
  // Gives the other thread time to reach its enter call. If it is slower than that, the check
  // below still passes, so a busy machine cannot make this test fail.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered);
  LeaveCriticalSection(&section_);
  other.join();
  EXPECT_TRUE(entered);
}

TEST_F(CriticalSection, LeaveByAThreadThatDoesNotOwnItStops) {
  // In this style GoogleTest starts the test binary afresh for the child process, so threads of
  // the parent do not disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(LeaveCriticalSection(&section_), "does not own it");
}

}  // namespace
