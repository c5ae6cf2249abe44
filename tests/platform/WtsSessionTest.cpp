// The console session's lock state through the WTS query, its failure modes and the
// buffers the query hands out.
#include <gtest/gtest.h>

#include "platform/base/Faults.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::win32::WtsQueryAnswer;

// Checks what WTSQuerySessionInformationW reports about the console session. QueryConsole makes
// the call and gathers its return value, last error, buffer and byte count in one Query for the
// tests to compare. The tests steer the answer through process-wide settings, which the fixture
// resets before and after each test. A buffer that comes back belongs to the test, which must pass
// it to WTSFreeMemory before TearDown counts those outstanding.
struct Query {
  BOOL ok = FALSE;
  DWORD error = 0;
  LPWSTR buffer = nullptr;
  DWORD bytes = 0xDEAD;
};

// The default session is looked up anew at each call, so it follows an earlier SetConsoleSession.
Query QueryConsole(DWORD session = WTSGetActiveConsoleSessionId(), HANDLE server = WTS_CURRENT_SERVER_HANDLE,
                   WTS_INFO_CLASS infoClass = WTSSessionInfoEx) {
  Query query;
  query.buffer = reinterpret_cast<LPWSTR>(&query);  // must be overwritten
  // Without this, an error left by an earlier call could pass for this one's.
  SetLastError(ERROR_SUCCESS);
  query.ok = WTSQuerySessionInformationW(server, session, infoClass, &query.buffer, &query.bytes);
  query.error = GetLastError();
  return query;
}

class WtsSession : public ::testing::Test {
 protected:
  void SetUp() override { ferrowyn::win32::ResetSystemConfig(); }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT, so a test that left early without freeing its
    // buffer is reported here too.
    EXPECT_EQ(ferrowyn::win32::WtsOutstandingBufferCount(), 0u) << "a query buffer was not given back";
    ferrowyn::win32::ResetSystemConfig();
  }
  ferrowyn::faults::Scope faults_;
};

TEST_F(WtsSession, LevelOneRecordCarriesTheConfiguredLockState) {
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), 1u) << "default console session";
  ferrowyn::win32::SetConsoleSession(3);
  for (DWORD state : {WTS_SESSIONSTATE_LOCK, WTS_SESSIONSTATE_UNLOCK, WTS_SESSIONSTATE_UNKNOWN}) {
    ferrowyn::win32::SetConsoleLockState(state);
    Query query = QueryConsole();
    ASSERT_TRUE(query.ok);
    ASSERT_NE(query.buffer, nullptr);
    EXPECT_EQ(query.bytes, sizeof(WTSINFOEXW));
    // Exactly one on each pass also shows that the buffer of the pass before was given back.
    EXPECT_EQ(ferrowyn::win32::WtsOutstandingBufferCount(), 1u);
    const auto* info = reinterpret_cast<const WTSINFOEXW*>(query.buffer);
    EXPECT_EQ(info->Level, 1u);
    EXPECT_EQ(info->Data.WTSInfoExLevel1.SessionId, 3u);
    EXPECT_EQ(info->Data.WTSInfoExLevel1.SessionState, WTSActive);
    EXPECT_EQ(info->Data.WTSInfoExLevel1.SessionFlags, state);
    WTSFreeMemory(query.buffer);
  }
  // Freeing null must leave the count at zero for TearDown.
  WTSFreeMemory(nullptr);
}

// Calls that fail: FALSE, the error, and no buffer to give back.
TEST_F(WtsSession, FailuresLeaveNoBuffer) {
  struct Case {
    const char* name;
    void (*setUp)();
    DWORD session;  // 0: the active console session
    HANDLE server;
    WTS_INFO_CLASS infoClass;
    DWORD error;
  };
  const Case cases[] = {
      {"fault", [] { ferrowyn::faults::Arm("WTSQuerySessionInformationW", {ERROR_ACCESS_DENIED}); }, 0,
       WTS_CURRENT_SERVER_HANDLE, WTSSessionInfoEx, ERROR_ACCESS_DENIED},
      {"no console session", [] { ferrowyn::win32::SetConsoleSession(WTS_NO_CONSOLE_SESSION); }, 0,
       WTS_CURRENT_SERVER_HANDLE, WTSSessionInfoEx, ERROR_FILE_NOT_FOUND},
      {"another session", [] {}, 7, WTS_CURRENT_SERVER_HANDLE, WTSSessionInfoEx, ERROR_FILE_NOT_FOUND},
      {"another server", [] {}, 0, reinterpret_cast<HANDLE>(0x44), WTSSessionInfoEx, ERROR_INVALID_HANDLE},
      {"another class", [] {}, 0, WTS_CURRENT_SERVER_HANDLE, WTSSessionInfo, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings of one row must not reach the next: without the reset, the missing console session
    // would still hold for the rows after it.
    ferrowyn::win32::ResetSystemConfig();
    c.setUp();
    // Looked up after setUp, so the "no console session" row passes 0xFFFFFFFF, while rows that
    // leave the default pass 1.
    const DWORD session = c.session ? c.session : WTSGetActiveConsoleSessionId();
    Query query = QueryConsole(session, c.server, c.infoClass);
    EXPECT_FALSE(query.ok);
    EXPECT_EQ(query.error, c.error);
    EXPECT_EQ(query.buffer, nullptr);
    EXPECT_EQ(query.bytes, 0u);
    // Ends the armed fault before another row makes its call.
    ferrowyn::faults::DisarmAll();
  }
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), 1u);
  ferrowyn::win32::SetConsoleSession(WTS_NO_CONSOLE_SESSION);
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), 0xFFFFFFFFu);
}

// Successful calls that give no usable record, as tests choose them.
TEST_F(WtsSession, AnswersWithoutAUsableRecord) {
  // Unlocked is 1 and locked is 0, so the zero expected at the end differs from the configured
  // state and a leak would show.
  ferrowyn::win32::SetConsoleLockState(WTS_SESSIONSTATE_UNLOCK);

  ferrowyn::win32::SetWtsQueryAnswer(WtsQueryAnswer::NoBuffer);
  // Success with a null buffer: a caller has to test the pointer as well as the return value.
  Query query = QueryConsole();
  EXPECT_TRUE(query.ok);
  EXPECT_EQ(query.buffer, nullptr);
  EXPECT_EQ(ferrowyn::win32::WtsOutstandingBufferCount(), 0u);

  ferrowyn::win32::SetWtsQueryAnswer(WtsQueryAnswer::ZeroBytes);
  query = QueryConsole();
  EXPECT_TRUE(query.ok);
  EXPECT_EQ(query.bytes, 0u);
  ASSERT_NE(query.buffer, nullptr);
  EXPECT_EQ(ferrowyn::win32::WtsOutstandingBufferCount(), 1u) << "an empty answer still has to be freed";
  WTSFreeMemory(query.buffer);

  // Level 2 says the level 1 fields hold no valid record, so a reader must check Level before
  // SessionFlags.
  ferrowyn::win32::SetWtsQueryAnswer(WtsQueryAnswer::OtherLevel, 2);
  query = QueryConsole();
  ASSERT_TRUE(query.ok);
  ASSERT_NE(query.buffer, nullptr);
  const auto* info = reinterpret_cast<const WTSINFOEXW*>(query.buffer);
  EXPECT_EQ(info->Level, 2u);
  EXPECT_EQ(info->Data.WTSInfoExLevel1.SessionFlags, 0u) << "no lock state leaks into another level";
  WTSFreeMemory(query.buffer);
}

}  // namespace
