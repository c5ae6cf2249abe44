// The failure helpers the file-system stand-ins share.
#include "platform/win32/FileErrors.h"

#include "platform/base/Faults.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::win32 {

bool FailWithLastError(const char* call) {
  if (auto value = faults::Fail(call)) {
    SetLastError(static_cast<DWORD>(*value));
    return true;
  }
  return false;
}

DWORD MissingPathError(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path.parent_path(), ignored) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace ferrowyn::win32
