// The driver library's own file version, read from its version resource.
#pragma once

#include <span>

#include "platform/base/WinTypes.h"

namespace ferrowyn::driver {

// The Windows file name under which the driver library registers its resources.
inline constexpr char16_t kDriverModuleName[] = u"FerrowynDriver.dll";

// The file version of the module's version resource (RT_VERSION, id 1); false, with both
// values 0, when the module, the resource or its fixed part cannot be read.
bool ReadDriverFileVersion(DWORD* versionMs, DWORD* versionLs);

// Writes the four numbers as "%d.%d.%d.%d" into text, zero-filling the rest.
void FormatFileVersion(DWORD versionMs, DWORD versionLs, std::span<char> text);

}  // namespace ferrowyn::driver
