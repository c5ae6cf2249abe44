// Putting file contents on disk for good (see FileCommit.h): fsync, fstat and rename on
// the mapped paths, with the Win32 errors a caller sees.
#include "platform/win32/FileCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/base/Utf16.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileDescriptor.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/PathMap.h"

namespace ferrowyn::win32 {
namespace {

BOOL Finish(DWORD error) {
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// Flushes the folder that holds `path`, so a rename in it survives a crash.
DWORD FlushFolderOf(const std::filesystem::path& path) {
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return ERROR_GEN_FAILURE;
  const int result = ::fsync(folder);
  ::close(folder);
  return result == 0 ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

}  // namespace
}  // namespace ferrowyn::win32

BOOL FlushFileBuffers(HANDLE file) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("FlushFileBuffers")) return FALSE;
  return Finish(OnFileDescriptor(file, GENERIC_WRITE, [](int descriptor) {
    while (::fsync(descriptor) != 0) {
      if (errno != EINTR) return ERROR_GEN_FAILURE;
    }
    return ERROR_SUCCESS;
  }));
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("GetFileSizeEx")) return FALSE;
  if (fileSize == nullptr) return Finish(ERROR_INVALID_PARAMETER);
  // Any open file answers its size, whatever access it was opened with.
  return Finish(OnFileDescriptor(file, 0, [fileSize](int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return ERROR_GEN_FAILURE;
    fileSize->QuadPart = static_cast<LONGLONG>(status.st_size);
    return ERROR_SUCCESS;
  }));
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("MoveFileExW")) return FALSE;
  constexpr DWORD kKnown = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
  if (existingFileName == nullptr || newFileName == nullptr || (flags & ~kKnown) != 0) {
    return Finish(ERROR_INVALID_PARAMETER);
  }
  const std::string from = ferrowyn::text::ToUtf8(existingFileName);
  const std::string to = ferrowyn::text::ToUtf8(newFileName);
  if (from.empty() || to.empty()) return Finish(ERROR_PATH_NOT_FOUND);
  const std::filesystem::path source = MapPath(from);
  const std::filesystem::path target = MapPath(to);
  struct stat status {};
  if (::lstat(source.c_str(), &status) != 0) return Finish(MissingPathError(source));
  if (!S_ISDIR(status.st_mode) && DeleteRefusedByOpenHandle(status)) return Finish(ERROR_SHARING_VIOLATION);
  if (::lstat(target.c_str(), &status) == 0) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Finish(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(status.st_mode) || (status.st_mode & S_IWUSR) == 0) return Finish(ERROR_ACCESS_DENIED);
    if (DeleteRefusedByOpenHandle(status)) return Finish(ERROR_SHARING_VIOLATION);
  } else if (errno != ENOENT || !std::filesystem::is_directory(target.parent_path())) {
    return Finish(ERROR_PATH_NOT_FOUND);
  }
  if (::rename(source.c_str(), target.c_str()) != 0) {
    return Finish(errno == EACCES || errno == EPERM || errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
  }
  if ((flags & MOVEFILE_WRITE_THROUGH) != 0) return Finish(FlushFolderOf(target));
  return Finish(ERROR_SUCCESS);
}
