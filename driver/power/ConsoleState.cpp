// The console: its control events (the handler registered at bring-up) and the lock state
// of the active console session, which the identify dispatch asks before each
// identification.
#include <cstring>

#include "driver/device/CBioDev.h"
#include "driver/power/ConsoleLockState.h"
#include "driver/trace/DriverTrace.h"
#include "platform/win32/ConsoleCtrl.h"
#include "platform/win32/WtsSession.h"

namespace {
constexpr GUID kTraceFileGuid = {0x15c9e3d8, 0x7b40, 0x4a26, {0x84, 0xe1, 0x5f, 0x0a, 0xd3, 0x68, 0xb9, 0x27}};

constexpr ULONG kNoLockState = 255;
}  // namespace

// Touches no device state: it only tells the system whether the driver handled the event.
BOOL WINAPI CBioDev::ConsoleCtrlHandler(DWORD ctrlType) {
  switch (ctrlType) {
    case CTRL_SHUTDOWN_EVENT:
      DRV_TRACE_INFO(10, "console control: shutdown");
      return TRUE;
    case CTRL_CLOSE_EVENT:
      DRV_TRACE_INFO(11, "console control: close");
      return FALSE;
    case CTRL_LOGOFF_EVENT:
      DRV_TRACE_INFO(12, "console control: log-off");
      return FALSE;
    default:
      DRV_TRACE_INFO(13, "console control: event %u", ctrlType);
      return FALSE;
  }
}

void CBioDev::QueryConsoleLockState(ULONG& target) { target = GetConsoleLockState(); }

// The session query answers a WTSINFOEXW in a buffer of its own; only a level-1 record
// that the buffer holds whole is read, and the buffer is given back on every path.
ULONG GetConsoleLockState() {
  ULONG state = kNoLockState;
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), WTSSessionInfoEx, &buffer,
                                   &bytes)) {
    DRV_TRACE_INFO(14, "GetConsoleLockState: session query failed, error %u", GetLastError());
  } else if (buffer != nullptr && bytes >= sizeof(WTSINFOEXW)) {
    WTSINFOEXW info;
    std::memcpy(&info, buffer, sizeof info);
    if (info.Level == 1) {
      state = info.Data.WTSInfoExLevel1.SessionFlags;
      if (state == WTS_SESSIONSTATE_LOCK) DRV_TRACE_INFO(15, "GetConsoleLockState: locked");
      if (state == WTS_SESSIONSTATE_UNLOCK) DRV_TRACE_INFO(16, "GetConsoleLockState: unlocked");
    }
  }
  WTSFreeMemory(buffer);
  return state;
}
