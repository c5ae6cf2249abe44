// The lock state of the active console session, as the identify handlers ask for it.
//
// The session query answers a WTSINFOEXW in a buffer of its own; only a level-1 record
// that the buffer holds whole is read, and the buffer is given back on every path.
#include <cstring>

#include "driver/passthrough/PassThrough.h"
#include "driver/trace/DriverTrace.h"
#include "platform/win32/Win32.h"
#include "platform/win32/WtsSession.h"

namespace {
constexpr GUID kTraceFileGuid = {0xc6a80e3d, 0x27f5, 0x4b91, {0x83, 0x6e, 0x4d, 0x1a, 0xb2, 0x97, 0x0c, 0xe5}};
constexpr ULONG kNoLockState = 255;
}  // namespace

ULONG GetConsoleLockState() {
  ULONG state = kNoLockState;
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), WTSSessionInfoEx, &buffer,
                                   &bytes)) {
    DRV_TRACE_INFO(10, "GetConsoleLockState: session query failed, error %u", GetLastError());
  } else if (buffer != nullptr && bytes >= sizeof(WTSINFOEXW)) {
    WTSINFOEXW info;
    std::memcpy(&info, buffer, sizeof info);
    if (info.Level == 1) {
      state = info.Data.WTSInfoExLevel1.SessionFlags;
      if (state == WTS_SESSIONSTATE_LOCK) DRV_TRACE_INFO(11, "GetConsoleLockState: locked");
      if (state == WTS_SESSIONSTATE_UNLOCK) DRV_TRACE_INFO(12, "GetConsoleLockState: unlocked");
    }
  }
  WTSFreeMemory(buffer);
  return state;
}
