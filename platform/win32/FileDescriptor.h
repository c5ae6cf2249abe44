// How the file calls that live outside FileApi.cpp (flush, size) reach the descriptor of
// a file handle: under the file object's lock, so a concurrent CloseHandle cannot hand
// the descriptor number to another file meanwhile.
#pragma once

#include <functional>

#include "platform/base/WinTypes.h"

namespace ferrowyn::win32 {

// Runs `work` on the descriptor of a file handle opened with every bit of `neededAccess`
// and returns its Win32 error; ERROR_INVALID_HANDLE for a handle that names no open file,
// ERROR_ACCESS_DENIED for one opened without that access.
DWORD OnFileDescriptor(HANDLE file, DWORD neededAccess, const std::function<DWORD(int)>& work);

}  // namespace ferrowyn::win32
