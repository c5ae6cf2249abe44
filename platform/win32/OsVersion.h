// The OS version as GetVersionExW reports it.
//
// Linux has no Windows version, so the answer comes from the host's configuration
// (SystemConfig.h): 10.0.22631, platform id 2 (VER_PLATFORM_WIN32_NT) unless a host or a
// test says otherwise. Only the basic record is known here; a caller that passes another
// size (the extended record included) gets FALSE with ERROR_INVALID_PARAMETER.
// Fault name "GetVersionExW": FALSE, with the armed value as the last error.
#pragma once

#include <cstddef>

#include "platform/base/WinTypes.h"

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOW)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];  // service-pack text, zero-terminated
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(offsetof(OSVERSIONINFOW, dwMajorVersion) == 4 && offsetof(OSVERSIONINFOW, dwMinorVersion) == 8);
static_assert(offsetof(OSVERSIONINFOW, dwBuildNumber) == 12 && offsetof(OSVERSIONINFOW, dwPlatformId) == 16);
static_assert(offsetof(OSVERSIONINFOW, szCSDVersion) == 20);
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

BOOL GetVersionExW(LPOSVERSIONINFOW versionInformation);
