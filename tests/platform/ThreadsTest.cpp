// Threads: the handle signals when the routine returns, outlives CloseHandle while the
// thread runs, reports the exit code; ids and the last error belong to each thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/Faults.h"
#include "platform/win32/Win32.h"

namespace {

constexpr DWORD kLongWaitMs = 30000;

// Holds a thread inside GatedRoutine until the test sets go. The routine works on this object
// through a pointer, so the gate must outlive its use of the events.
struct Gate {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Stays 0 unless the routine ran.
  std::atomic<DWORD> seenThreadId{0};
  ~Gate() {
    CloseHandle(go);
    CloseHandle(done);
  }
};

DWORD WINAPI GatedRoutine(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->seenThreadId = GetCurrentThreadId();
  // A gate that never opens gives exit code 1, which the test can tell from the normal 42.
  if (WaitForSingleObject(gate->go, kLongWaitMs) != WAIT_OBJECT_0) return 1;
  SetEvent(gate->done);
  return 42;
}

TEST(Threads, HandleSignalsWhenTheRoutineReturnsWithItsExitCode) {
  Gate gate;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  DWORD exitCode = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  // The gate is still shut, so the thread cannot have ended yet and this check does not depend on
  // timing.
  EXPECT_EQ(exitCode, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(SetEvent(gate.go));
  ASSERT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "a thread handle stays signalled";
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  EXPECT_EQ(gate.seenThreadId, threadId);
  EXPECT_NE(threadId, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, ClosingTheHandleDoesNotStopTheThread) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // With the handle gone there is nothing to wait on or to ask for an exit code, so the done event
  // has to show that the routine went on.
  ASSERT_TRUE(CloseHandle(thread));
  EXPECT_GE(ferrowyn::win32::RunningThreadCount(), 1u);
  ASSERT_TRUE(SetEvent(gate.go));
  EXPECT_EQ(WaitForSingleObject(gate.done, kLongWaitMs), WAIT_OBJECT_0);
  // The routine sets done before it returns, so the thread may still be running at this point; the
  // count is sure to be zero only after this wait.
  EXPECT_TRUE(ferrowyn::win32::WaitForRunningThreads(kLongWaitMs));
  EXPECT_EQ(ferrowyn::win32::RunningThreadCount(), 0u);
}

TEST(Threads, CreationFaultFailsWithoutRunningTheRoutine) {
  ferrowyn::faults::Scope faults;
  ferrowyn::faults::Arm("CreateThread", {ERROR_NOT_ENOUGH_MEMORY});
  Gate gate;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateThread(nullptr, 0, GatedRoutine, &gate, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // The gate was never opened, but the routine stores its id before waiting, so 0 shows it did not
  // start.
  EXPECT_EQ(gate.seenThreadId, 0u);
}

TEST(Threads, LastErrorAndIdBelongToEachThread) {
  SetLastError(5);
  const DWORD mainId = GetCurrentThreadId();
  // 99 is neither the main thread's 5 nor the expected 0, so a value that was never read stands
  // out.
  DWORD startError = 99, setError = 0, otherId = 0, otherIdAgain = 0;
  std::thread([&] {
    startError = GetLastError();
    SetLastError(7);
    setError = GetLastError();
    otherId = GetCurrentThreadId();
    otherIdAgain = GetCurrentThreadId();
  }).join();
  EXPECT_EQ(startError, ERROR_SUCCESS);
  EXPECT_EQ(setError, 7u);
  // The other thread set 7 in the meantime; still reading 5 here shows that its value did not leak
  // over.
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_EQ(otherId, otherIdAgain);
  EXPECT_NE(otherId, mainId);
  EXPECT_EQ(GetCurrentThreadId(), mainId);
}

}  // namespace
