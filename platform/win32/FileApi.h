// Files of the stand-in: CreateFileA, ReadFile and WriteFile on real files below the file
// root, with the access, share and creation constants of the Win32 file API.
//
// A Windows path is mapped below the file root first (PathMap.h), so nothing is created
// outside it. The handle is a kernel object of the handle table and is closed with
// CloseHandle. Creation follows Win32: CREATE_NEW fails with ERROR_FILE_EXISTS when the
// file exists and leaves it untouched; CREATE_ALWAYS truncates; OPEN_EXISTING fails with
// ERROR_FILE_NOT_FOUND; OPEN_ALWAYS opens or creates; CREATE_ALWAYS and OPEN_ALWAYS on an
// existing file succeed with ERROR_ALREADY_EXISTS as the last error. A missing folder
// gives ERROR_PATH_NOT_FOUND, and a file whose read-only attribute is set (owner write
// bit clear) refuses write access with ERROR_ACCESS_DENIED whoever runs the process.
// Share modes are not enforced between opens (Linux has no share locks), with one
// exception: DeleteFile* of a file that a handle opened here without FILE_SHARE_DELETE
// still holds fails with ERROR_SHARING_VIOLATION, as on Windows (with the share flag on
// every handle the name goes at once, the open handles keep working). A new file gets
// the owner-only mode when the security attributes carry an owner-only descriptor
// (Security.h), else the usual 0644. Files are always
// synchronous: a non-null OVERLAPPED is refused with ERROR_INVALID_PARAMETER.
// Fault names "CreateFileA", "WriteFile" and "ReadFile": the armed value is the Win32 error.
#pragma once

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/Win32.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

struct OVERLAPPED;  // defined with the device I/O functions (platform/io/DeviceIo.h)
struct stat;

namespace ferrowyn::win32 {
// Whether a handle open on this file (by device and inode) refuses to share deletion.
bool DeleteRefusedByOpenHandle(const struct stat& file);
}  // namespace ferrowyn::win32

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped);
// Reads up to bytesToRead from the current position; 0 bytes read at the end of the file.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped);
