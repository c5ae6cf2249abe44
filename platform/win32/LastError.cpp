// The last error: one value per thread, as the callers of failing Win32 calls read it.
#include "platform/win32/Win32.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }
