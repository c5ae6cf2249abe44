// Reading the driver's file version: module handle, version resource, its fixed part.
#include "driver/entry/FileVersion.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/Module.h"

namespace ferrowyn::driver {

// Looks the module up by name, then goes from its resource to the locked block and the fixed
// version structure, whose two DWORDs go to the caller. Each step needs the handle or pointer of
// the one before, so the first null ends the read.
bool ReadDriverFileVersion(DWORD* versionMs, DWORD* versionLs) {
  *versionMs = 0;
  *versionLs = 0;
  HMODULE module = GetModuleHandleW(kDriverModuleName);
  if (!module) return false;
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
  if (!resource) return false;
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return false;
  LPVOID block = LockResource(loaded);
  if (!block) return false;
  LPVOID fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, u"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO)) return false;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  *versionMs = info->dwFileVersionMS;
  *versionLs = info->dwFileVersionLS;
  return true;
}

void FormatFileVersion(DWORD versionMs, DWORD versionLs, std::span<char> text) {
  std::fill(text.begin(), text.end(), '\0');
  if (text.empty()) return;
  std::snprintf(text.data(), text.size(), "%d.%d.%d.%d", static_cast<int>(versionMs >> 16),
                static_cast<int>(versionMs & 0xFFFF), static_cast<int>(versionLs >> 16),
                static_cast<int>(versionLs & 0xFFFF));
}

}  // namespace ferrowyn::driver
