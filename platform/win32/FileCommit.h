// Putting file contents on disk for good: FlushFileBuffers, GetFileSizeEx and MoveFileExW
// on files below the file root (PathMap.h), the calls a writer needs to replace a file
// whole (write a sibling, flush it, move it over the old name).
//
// FlushFileBuffers needs a handle opened with GENERIC_WRITE (else ERROR_ACCESS_DENIED) and
// returns once the data are on disk (fsync). GetFileSizeEx answers the size of an open file.
// MoveFileExW renames within the root: a missing source gives ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND for a missing folder on the way); an existing target gives
// ERROR_ALREADY_EXISTS unless MOVEFILE_REPLACE_EXISTING is given, and with it a target that
// is a folder or read-only gives ERROR_ACCESS_DENIED, as on Windows; the replacement is
// atomic (rename), so a reader sees the old file or the new one, never a mix.
// MOVEFILE_WRITE_THROUGH returns only after the rename itself is on disk (the folder is
// flushed too); MOVEFILE_COPY_ALLOWED is accepted (everything lies on one volume here);
// other flags, and a null new name, give ERROR_INVALID_PARAMETER.
// Fault names are the function names; the armed value is the Win32 error.
#pragma once

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/Win32.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize);
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
