// What the file-system stand-ins share in failing: an armed fault that becomes the last
// error, and the error of a path that should exist but does not.
#pragma once

#include <filesystem>

#include "platform/base/WinTypes.h"

namespace ferrowyn::win32 {

// True when a test armed a fault on `call`; its value is then the last error.
bool FailWithLastError(const char* call);

// Why a path that should exist does not: its folder is missing, or just the last name.
DWORD MissingPathError(const std::filesystem::path& path);

}  // namespace ferrowyn::win32
