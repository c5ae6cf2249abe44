// The staging folder and file helpers (see StagingFiles.h).
#include "driver/firmware/StagingFiles.h"

#include "driver/trace/DriverTrace.h"
#include "platform/base/Utf16.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileSystem.h"

namespace {
constexpr GUID kTraceFileGuid = {0x9b5e0bf4, 0x7817, 0x4b4c, {0x8d, 0x8c, 0x11, 0xf6, 0xb4, 0xe6, 0x0e, 0x60}};
}  // namespace

bool FileExists(const char* path) {
  // A null path counts as a missing file, so it never reaches the conversion.
  if (path == nullptr) return false;
  // The narrow path is in the system code page, UTF-8 here.
  const std::u16string wide = ferrowyn::text::FromUtf8(path);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  // Only the success of the query counts and the attributes are dropped, so any failure reads as
  // "not there".
  return GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &attributes) != FALSE;
}

bool DeleteFirmwareDump() {
  if (!FileExists(kStagingFile)) return false;
  if (DeleteFileA(kStagingFile)) return true;
  DRV_TRACE_INFO(10, "DeleteFirmwareDump: first delete failed (%u), clearing the attributes", GetLastError());
  // Windows refuses to delete a read-only file; resetting the attributes lifts that before the
  // second try.
  SetFileAttributesA(kStagingFile, FILE_ATTRIBUTE_NORMAL);
  return DeleteFileA(kStagingFile) != FALSE;
}

bool RemoveFolder(const char* path) {
  if (!FileExists(path)) return false;
  // A folder that still holds anything stays, so callers remove the inner folder before its
  // parent.
  return RemoveDirectoryA(path) != FALSE;
}

bool WriteStagingFile(std::span<const UCHAR> bytes) {
  const HANDLE file =
      CreateFileA(kStagingFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DRV_TRACE_ERROR(11, "WriteStagingFile: %s cannot be opened (%u)", kStagingFile, GetLastError());
    return false;
  }
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = GetLastError();
  CloseHandle(file);
  // The count is checked besides the result; an empty span passes as 0 of 0.
  if (!wrote || written != bytes.size()) {
    DRV_TRACE_ERROR(12, "WriteStagingFile: %u of %u bytes written (%u)", written, static_cast<ULONG>(bytes.size()),
                    error);
    return false;
  }
  return true;
}

// The helpers here don't take this lock themselves: it isn't recursive, and callers already hold
// it around them.
std::mutex& StagingLock() {
  static std::mutex lock;
  return lock;
}
