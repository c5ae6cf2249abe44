// Folders and file attributes of the stand-in (see FileSystem.h): each call maps its path
// below the file root and asks Linux, honouring the read-only attribute itself.
#include "platform/win32/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/Utf16.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/PathMap.h"

namespace ferrowyn::win32 {
namespace {

// The path, or null with ERROR_PATH_NOT_FOUND for a missing or empty one (as Windows
// answers an empty name).
bool CheckName(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

DWORD ErrorFromErrno(int error, const std::filesystem::path& path) {
  switch (error) {
    case ENOENT:
      return MissingPathError(path);
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_GEN_FAILURE;
  }
}

bool Stat(const std::filesystem::path& path, struct stat& status) {
  // For Delete, lstat examines a link itself, which is also what unlink removes, so a link whose
  // target is gone can still be deleted.
  if (::lstat(path.c_str(), &status) == 0) return true;
  SetLastError(ErrorFromErrno(errno, path));
  return false;
}

// The root and the drive folders below it stand for folders Windows never removes.
bool IsVolumeFolder(const std::filesystem::path& path) {
  // Compares mapped paths, so only the root and its direct children named by one capital letter
  // match: C below the root does, CD or C/D does not.
  const std::filesystem::path root = FileRoot();
  if (path == root) return true;
  const std::string name = path.filename().string();
  return path.parent_path() == root && name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z';
}

bool IsReadOnly(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

// Clears the last error too, so a caller that reads it after a success does not find one from an
// earlier call.
BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL Delete(const char* call, const std::string& name) {
  if (FailWithLastError(call)) return FALSE;
  if (!CheckName(name.c_str())) return FALSE;
  const std::filesystem::path path = MapPath(name);
  struct stat status {};
  if (!Stat(path, status)) return FALSE;
  if (!S_ISDIR(status.st_mode) && DeleteRefusedByOpenHandle(status)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (S_ISDIR(status.st_mode) || IsReadOnly(status)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(path.c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno, path));
    return FALSE;
  }
  return Succeed();
}

BOOL SetAttributes(const char* call, const std::string& name, DWORD attributes) {
  if (FailWithLastError(call)) return FALSE;
  if (!CheckName(name.c_str())) return FALSE;
  const std::filesystem::path path = MapPath(name);
  struct stat status {};
  if (!Stat(path, status)) return FALSE;
  mode_t mode = status.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else
    mode |= S_IWUSR;
  if (::chmod(path.c_str(), mode) != 0) {
    SetLastError(ErrorFromErrno(errno, path));
    return FALSE;
  }
  return Succeed();
}

// 100-nanosecond intervals since 1601-01-01, the Windows file time.
FILETIME ToFileTime(const struct timespec& time) {
  // 134774 days of 86400 seconds lie between the two epochs.
  constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ull;
  // Seconds before 1970 are raised to zero, so the unsigned sum below cannot wrap.
  const std::uint64_t seconds = time.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(time.tv_sec);
  const std::uint64_t ticks =
      (seconds + kSecondsFrom1601To1970) * 10000000ull + static_cast<std::uint64_t>(time.tv_nsec) / 100;
  // The low half is cut off by the cast, the high half shifted down: 1970-01-01 is
  // 116444736000000000 ticks, high 0x019DB1DE and low 0xD53E8000.
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace
}  // namespace ferrowyn::win32

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("CreateDirectoryA")) return FALSE;
  if (!CheckName(pathName)) return FALSE;
  EnsureVolumeFolders(pathName);
  // The drive folder exists now, so creating it answers ERROR_ALREADY_EXISTS as on Windows.
  const std::filesystem::path path = MapPath(pathName);
  if (::mkdir(path.c_str(), 0755) != 0) {
    SetLastError(ErrorFromErrno(errno, path));
    return FALSE;
  }
  return Succeed();
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("RemoveDirectoryA")) return FALSE;
  if (!CheckName(pathName)) return FALSE;
  const std::filesystem::path path = MapPath(pathName);
  if (IsVolumeFolder(path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat status {};
  if (!Stat(path, status)) return FALSE;
  if (!S_ISDIR(status.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (IsReadOnly(status)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::rmdir(path.c_str()) != 0) {
    SetLastError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno, path));
    return FALSE;
  }
  return Succeed();
}

BOOL DeleteFileA(LPCSTR fileName) {
  // A std::string must not be built from null, so null becomes an empty name, which CheckName then
  // refuses.
  return ferrowyn::win32::Delete("DeleteFileA", fileName ? std::string(fileName) : std::string());
}

BOOL DeleteFileW(LPCWSTR fileName) { return ferrowyn::win32::Delete("DeleteFileW", ferrowyn::text::ToUtf8(fileName)); }

BOOL SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes) {
  return ferrowyn::win32::SetAttributes("SetFileAttributesA", fileName ? std::string(fileName) : std::string(),
                                        fileAttributes);
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  return ferrowyn::win32::SetAttributes("SetFileAttributesW", ferrowyn::text::ToUtf8(fileName), fileAttributes);
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel, LPVOID fileInformation) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("GetFileAttributesExW")) return FALSE;
  if (infoLevel != GetFileExInfoStandard || fileInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string name = ferrowyn::text::ToUtf8(fileName);
  if (!CheckName(name.c_str())) return FALSE;
  const std::filesystem::path path = MapPath(name);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    SetLastError(ErrorFromErrno(errno, path));
    return FALSE;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (S_ISDIR(status.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnly(status)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (data.dwFileAttributes == 0) data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  data.ftCreationTime = ToFileTime(status.st_ctim);
  data.ftLastAccessTime = ToFileTime(status.st_atim);
  data.ftLastWriteTime = ToFileTime(status.st_mtim);
  if (!S_ISDIR(status.st_mode)) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
  }
  std::memcpy(fileInformation, &data, sizeof data);
  return Succeed();
}
