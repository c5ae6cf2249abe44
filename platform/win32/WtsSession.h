// Terminal-services session queries: the active console session and its lock state.
//
// The host's configuration (SystemConfig.h) names the console session and its lock state;
// nothing else is known. WTSQuerySessionInformationW answers WTSSessionInfoEx for that
// session on WTS_CURRENT_SERVER_HANDLE with a WTSINFOEXW of level 1 in a buffer of its
// own, which the caller gives back with WTSFreeMemory. Buffers still out are counted for
// leak checks; giving back a pointer that is not one of them stops the process with a
// message (on Windows it corrupts the heap).
//
// Failures (FALSE, with *buffer null and *bytesReturned 0): the fault
// "WTSQuerySessionInformationW" (the armed value is the last error); another server
// handle (ERROR_INVALID_HANDLE); a null out argument (ERROR_INVALID_PARAMETER); another
// information class (ERROR_NOT_SUPPORTED); a session that is not the console session, or
// no console session at all (ERROR_FILE_NOT_FOUND). Tests can also make the call succeed
// without a buffer, with 0 bytes or with another level (SetWtsQueryAnswer).
#pragma once

#include <cstddef>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"

#define WTS_CURRENT_SERVER_HANDLE (static_cast<HANDLE>(nullptr))

// What WTSGetActiveConsoleSessionId answers when no session is attached to the console.
constexpr DWORD WTS_NO_CONSOLE_SESSION = 0xFFFFFFFF;

enum WTS_INFO_CLASS {
  WTSSessionInfo = 24,
  WTSSessionInfoEx = 25,
};

enum WTS_CONNECTSTATE_CLASS {
  WTSActive = 0,
  WTSConnected = 1,
  WTSConnectQuery = 2,
  WTSShadow = 3,
  WTSDisconnected = 4,
  WTSIdle = 5,
  WTSListen = 6,
  WTSReset = 7,
  WTSDown = 8,
  WTSInit = 9,
};

// SessionFlags of a level-1 record: the lock state of the session.
constexpr DWORD WTS_SESSIONSTATE_LOCK = 0;
constexpr DWORD WTS_SESSIONSTATE_UNLOCK = 1;
constexpr DWORD WTS_SESSIONSTATE_UNKNOWN = 0xFFFFFFFF;

struct WTSINFOEX_LEVEL1_W {
  ULONG SessionId;
  WTS_CONNECTSTATE_CLASS SessionState;
  DWORD SessionFlags;  // unsigned here, so it compares with the lock-state values above
};

struct WTSINFOEXW {
  DWORD Level;  // 1: Data holds WTSInfoExLevel1
  union {
    WTSINFOEX_LEVEL1_W WTSInfoExLevel1;
  } Data;
};
static_assert(sizeof(WTS_CONNECTSTATE_CLASS) == 4);
static_assert(offsetof(WTSINFOEX_LEVEL1_W, SessionState) == 4 && offsetof(WTSINFOEX_LEVEL1_W, SessionFlags) == 8);
static_assert(offsetof(WTSINFOEXW, Data) == 4 && sizeof(WTSINFOEXW) == 16);
using PWTSINFOEXW = WTSINFOEXW*;

DWORD WTSGetActiveConsoleSessionId();
BOOL WTSQuerySessionInformationW(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass, LPWSTR* buffer,
                                 DWORD* bytesReturned);
// A null pointer is ignored.
void WTSFreeMemory(PVOID memory);

namespace ferrowyn::win32 {

// Buffers from WTSQuerySessionInformationW not yet given back.
std::size_t WtsOutstandingBufferCount();

}  // namespace ferrowyn::win32
