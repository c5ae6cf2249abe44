// GetVersionExW: the OS version from the host's configuration.
#include <algorithm>
#include <cstring>

#include "platform/base/Faults.h"
#include "platform/win32/SystemConfig.h"
#include "platform/win32/Win32.h"

// The fault check runs before the argument check, so an armed fault fails even a call with a null
// record. On both failure paths the caller's record stays untouched, because its fields are
// written only after the size has matched.
BOOL GetVersionExW(LPOSVERSIONINFOW versionInformation) {
  if (auto fault = ferrowyn::faults::Fail("GetVersionExW")) {
    SetLastError(static_cast<DWORD>(*fault));
    return FALSE;
  }
  if (!versionInformation || versionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ferrowyn::win32::OsVersionConfig version = ferrowyn::win32::OsVersion();
  versionInformation->dwMajorVersion = version.majorVersion;
  versionInformation->dwMinorVersion = version.minorVersion;
  versionInformation->dwBuildNumber = version.buildNumber;
  versionInformation->dwPlatformId = version.platformId;
  WCHAR* text = versionInformation->szCSDVersion;
  constexpr std::size_t capacity = std::size(OSVERSIONINFOW{}.szCSDVersion);
  std::memset(text, 0, sizeof(OSVERSIONINFOW::szCSDVersion));
  // At most 127 of the 128 units are copied, so a longer text is cut and the last zero from the
  // memset remains as terminator.
  std::copy_n(version.csdVersion.begin(), std::min(version.csdVersion.size(), capacity - 1), text);
  return TRUE;
}
