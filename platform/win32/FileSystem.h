// Folders and file attributes of the stand-in: CreateDirectoryA, RemoveDirectoryA,
// DeleteFileA/W, SetFileAttributesA/W and GetFileAttributesExW, on real files and folders
// below the file root (PathMap.h).
//
// Narrow paths are taken as UTF-8 (the system code page here), wide ones are converted to
// UTF-8 first. The read-only attribute is the owner write bit, as in FileApi.h: while it is
// clear, DeleteFile* and RemoveDirectoryA fail with ERROR_ACCESS_DENIED, as on Windows and
// whoever runs the process (Linux would let the owner, and root, unlink the file). Setting
// any attribute set without FILE_ATTRIBUTE_READONLY (FILE_ATTRIBUTE_NORMAL, for instance)
// clears it again; other attribute bits are accepted and not kept.
//
// Errors as Win32 gives them: a missing file ERROR_FILE_NOT_FOUND, a missing folder on the
// way ERROR_PATH_NOT_FOUND, CreateDirectoryA of an existing name ERROR_ALREADY_EXISTS,
// RemoveDirectoryA of a folder that still holds something ERROR_DIR_NOT_EMPTY and of a
// file ERROR_DIRECTORY, DeleteFile* of a folder ERROR_ACCESS_DENIED, DeleteFile* of a file
// still open through a handle without FILE_SHARE_DELETE ERROR_SHARING_VIOLATION (FileApi.h).
// Fault names are the function names; the armed value is the Win32 error.
#pragma once

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/Win32.h"

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);
static_assert(offsetof(WIN32_FILE_ATTRIBUTE_DATA, nFileSizeLow) == 32);

// Security attributes are accepted and not applied.
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
// Removes an empty folder only.
BOOL RemoveDirectoryA(LPCSTR pathName);
BOOL DeleteFileA(LPCSTR fileName);
BOOL DeleteFileW(LPCWSTR fileName);
BOOL SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes);
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);
// Only GetFileExInfoStandard: the attributes (FILE_ATTRIBUTE_DIRECTORY, _READONLY, or
// _NORMAL when neither applies), the times and the size of a file or folder.
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel, LPVOID fileInformation);
