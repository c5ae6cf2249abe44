// Console control handlers: newest first on a thread of their own until one answers TRUE,
// removal of the newest entry, errors.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Faults.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::win32::RaiseConsoleCtrl;

// Records which console control handlers ran, in what order, with which event and on which thread,
// for the tests to compare with what RaiseConsoleCtrl reports. A handler gets no context argument,
// so all three report through this one global, under a lock because they run on another thread.
// SetUp empties the lists and resets the system configuration before each test.
struct Calls {
  std::mutex lock;
  std::vector<char> order;
  std::vector<DWORD> types;
  std::vector<std::thread::id> threads;
} calls;

// Hands `answer` back unchanged, so each handler's return value alone decides whether the next
// older one is called.
BOOL Note(char name, DWORD type, BOOL answer) {
  std::lock_guard guard(calls.lock);
  calls.order.push_back(name);
  calls.types.push_back(type);
  calls.threads.push_back(std::this_thread::get_id());
  return answer;
}

BOOL WINAPI DeclinesA(DWORD type) { return Note('A', type, FALSE); }
BOOL WINAPI HandlesB(DWORD type) { return Note('B', type, TRUE); }
BOOL WINAPI DeclinesC(DWORD type) { return Note('C', type, FALSE); }

class ConsoleCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    ferrowyn::win32::ResetSystemConfig();
    std::lock_guard guard(calls.lock);
    calls.order.clear();
    calls.types.clear();
    calls.threads.clear();
  }
  void TearDown() override { ferrowyn::win32::ResetSystemConfig(); }
  ferrowyn::faults::Scope faults_;
};

TEST_F(ConsoleCtrl, NewestHandlerFirstUntilOneAnswersTrue) {
  ASSERT_TRUE(SetConsoleCtrlHandler(DeclinesA, TRUE));
  ASSERT_TRUE(SetConsoleCtrlHandler(HandlesB, TRUE));
  ASSERT_TRUE(SetConsoleCtrlHandler(DeclinesC, TRUE));

  const auto outcome = RaiseConsoleCtrl(CTRL_SHUTDOWN_EVENT);
  // Registered A, B, C, so C runs first and declines, B answers TRUE, and A is never reached: two
  // calls.
  EXPECT_EQ(outcome.handledBy, &HandlesB);
  EXPECT_EQ(outcome.handlersCalled, 2u);
  EXPECT_EQ(calls.order, (std::vector<char>{'C', 'B'}));
  EXPECT_EQ(calls.types, (std::vector<DWORD>{CTRL_SHUTDOWN_EVENT, CTRL_SHUTDOWN_EVENT}));
  for (auto thread : calls.threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(ConsoleCtrl, RemovalTakesTheNewestEntryAndNobodyMayHandle) {
  ASSERT_TRUE(SetConsoleCtrlHandler(DeclinesA, TRUE));
  ASSERT_TRUE(SetConsoleCtrlHandler(HandlesB, TRUE));
  ASSERT_TRUE(SetConsoleCtrlHandler(DeclinesA, TRUE));
  // B leaves from between the two A entries. A handler registered twice counts twice, so two
  // entries remain and both run below.
  ASSERT_TRUE(SetConsoleCtrlHandler(HandlesB, FALSE));
  EXPECT_EQ(ferrowyn::win32::ConsoleCtrlHandlerCount(), 2u);

  const auto outcome = RaiseConsoleCtrl(CTRL_CLOSE_EVENT);
  EXPECT_EQ(outcome.handledBy, nullptr);
  EXPECT_EQ(outcome.handlersCalled, 2u);
  EXPECT_EQ(calls.order, (std::vector<char>{'A', 'A'}));

  // Each removal takes one entry, so A has to be removed twice before no handler is left.
  ASSERT_TRUE(SetConsoleCtrlHandler(DeclinesA, FALSE));
  ASSERT_TRUE(SetConsoleCtrlHandler(DeclinesA, FALSE));
  EXPECT_EQ(RaiseConsoleCtrl(CTRL_LOGOFF_EVENT).handlersCalled, 0u);
}

TEST_F(ConsoleCtrl, ErrorsAndFault) {
  // Cleared first, so that the error checked below must come from the call in between.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetConsoleCtrlHandler(DeclinesA, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "removing a handler that is not there";
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  ferrowyn::faults::Arm("SetConsoleCtrlHandler", {ERROR_NOT_ENOUGH_MEMORY});
  EXPECT_FALSE(SetConsoleCtrlHandler(DeclinesA, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // The failed registration must leave no entry behind.
  EXPECT_EQ(ferrowyn::win32::ConsoleCtrlHandlerCount(), 0u);
}

}  // namespace
