// The console control handlers: SetConsoleCtrlHandler.
//
// The process keeps a list of handlers. When the host or a test raises a control event
// (RaiseConsoleCtrl in SystemConfig.h) the handlers run on a thread of their own, the one
// added last first, until one returns TRUE; a handler added twice runs twice. Removing a
// handler takes out its newest entry and waits for a delivery in flight (unless a handler
// removes from inside it), so after the call that handler never runs again. No default
// handler ends the process here when every handler returns FALSE.
//
// Fault name "SetConsoleCtrlHandler": FALSE, with the armed value as the last error.
#pragma once

#include <cstddef>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_LOGOFF_EVENT = 5;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL(WINAPI*)(DWORD CtrlType);

// add TRUE appends the handler, FALSE removes it (FALSE with ERROR_INVALID_PARAMETER when
// it is not in the list). A null handler (Windows: ignore CTRL+C) is refused with
// ERROR_INVALID_PARAMETER: nothing here needs it.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handlerRoutine, BOOL add);

namespace ferrowyn::win32 {

// Entries in the handler list, for leak checks in tests (a release must remove its own).
std::size_t ConsoleCtrlHandlerCount();

}  // namespace ferrowyn::win32
