// Files of the stand-in (see FileApi.h): a file object in the handle table that owns one
// POSIX descriptor, and the Win32 calls on it.
#include "platform/win32/FileApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/win32/FileDescriptor.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/Handles.h"
#include "platform/win32/PathMap.h"
#include "platform/win32/Security.h"

namespace ferrowyn::win32 {
namespace {

// The files the stand-in has open, by identity, with whether each handle lets others
// delete the file (FILE_SHARE_DELETE).
struct OpenFile {
  const void* owner;
  dev_t device;
  ino_t inode;
  bool sharesDelete;
};

struct OpenFiles {
  std::mutex lock;
  std::vector<OpenFile> files;
};

OpenFiles& Opened() {
  static OpenFiles* opened = new OpenFiles;
  return *opened;
}

// One open file. The descriptor is closed when the handle is closed; a call that still
// holds a reference then finds it closed instead of using a descriptor number that the
// process may already have given to another file.
class FileObject final : public KernelObject {
 public:
  FileObject(int descriptor, DWORD access, DWORD shareMode) : descriptor_(descriptor), access_(access) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return;
    OpenFiles& opened = Opened();
    std::lock_guard guard(opened.lock);
    opened.files.push_back({this, status.st_dev, status.st_ino, (shareMode & FILE_SHARE_DELETE) != 0});
  }
  ~FileObject() override { Close(); }

  void OnClose() override { Close(); }

  // Both return the Win32 error, ERROR_SUCCESS when the bytes were moved.
  DWORD Write(const void* buffer, DWORD length, DWORD* written) {
    std::lock_guard guard(lock_);
    if (descriptor_ < 0) return ERROR_INVALID_HANDLE;
    if ((access_ & GENERIC_WRITE) == 0) return ERROR_ACCESS_DENIED;
    DWORD total = 0;
    while (total < length) {
      const ssize_t n = ::write(descriptor_, static_cast<const char*>(buffer) + total, length - total);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *written = total;
        return ERROR_GEN_FAILURE;
      }
      total += static_cast<DWORD>(n);
    }
    *written = total;
    return ERROR_SUCCESS;
  }

  DWORD Read(void* buffer, DWORD length, DWORD* read) {
    std::lock_guard guard(lock_);
    if (descriptor_ < 0) return ERROR_INVALID_HANDLE;
    if ((access_ & GENERIC_READ) == 0) return ERROR_ACCESS_DENIED;
    DWORD total = 0;
    while (total < length) {
      const ssize_t n = ::read(descriptor_, static_cast<char*>(buffer) + total, length - total);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *read = total;
        return ERROR_GEN_FAILURE;
      }
      if (n == 0) break;
      total += static_cast<DWORD>(n);
    }
    *read = total;
    return ERROR_SUCCESS;
  }

  DWORD OnDescriptor(DWORD neededAccess, const std::function<DWORD(int)>& work) {
    std::lock_guard guard(lock_);
    if (descriptor_ < 0) return ERROR_INVALID_HANDLE;
    if ((access_ & neededAccess) != neededAccess) return ERROR_ACCESS_DENIED;
    return work(descriptor_);
  }

 private:
  void Close() {
    std::lock_guard guard(lock_);
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
    OpenFiles& opened = Opened();
    std::lock_guard openedGuard(opened.lock);
    std::erase_if(opened.files, [this](const OpenFile& file) { return file.owner == this; });
  }

  std::mutex lock_;
  int descriptor_;
  const DWORD access_;
};

}  // namespace

bool DeleteRefusedByOpenHandle(const struct stat& file) {
  OpenFiles& opened = Opened();
  std::lock_guard guard(opened.lock);
  return std::any_of(opened.files.begin(), opened.files.end(), [&](const OpenFile& open) {
    return open.device == file.st_dev && open.inode == file.st_ino && !open.sharesDelete;
  });
}

namespace {

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// What ReadFile and WriteFile share: synchronous calls only, on a file object, with the
// count of bytes moved zero unless `transfer` moved some; `transfer` gives the Win32 error.
template <typename Transfer>
BOOL TransferOnFile(const char* call, HANDLE file, const void* buffer, DWORD length, LPDWORD transferred,
                    OVERLAPPED* overlapped, Transfer transfer) {
  if (transferred != nullptr) *transferred = 0;
  if (FailWithLastError(call)) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && length != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto object = ReferenceHandleAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD moved = 0;
  const DWORD error = transfer(*object, &moved);
  if (transferred != nullptr) *transferred = moved;
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

DWORD OnFileDescriptor(HANDLE file, DWORD neededAccess, const std::function<DWORD(int)>& work) {
  const auto object = ReferenceHandleAs<FileObject>(file);
  return object ? object->OnDescriptor(neededAccess, work) : ERROR_INVALID_HANDLE;
}

}  // namespace ferrowyn::win32

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD /*flagsAndAttributes*/, HANDLE templateFile) {
  using namespace ferrowyn::win32;
  if (FailWithLastError("CreateFileA")) return INVALID_HANDLE_VALUE;
  if (fileName == nullptr || fileName[0] == '\0' || templateFile != nullptr ||
      (desiredAccess & (GENERIC_READ | GENERIC_WRITE)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  switch (creationDisposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  const bool wantsRead = (desiredAccess & GENERIC_READ) != 0;
  const bool wantsWrite = (desiredAccess & GENERIC_WRITE) != 0;
  flags |= wantsRead && wantsWrite ? O_RDWR : (wantsWrite ? O_WRONLY : O_RDONLY);

  EnsureVolumeFolders(fileName);
  const std::filesystem::path path = MapPath(fileName);
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The read-only attribute: refused even for root, who would pass the permission check.
  if (exists && creationDisposition != CREATE_NEW && (existing.st_mode & S_IWUSR) == 0 &&
      (wantsWrite || creationDisposition == CREATE_ALWAYS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const int descriptor = ::open(path.c_str(), flags, CreationMode(attributes));
  if (descriptor < 0) {
    DWORD error = Win32ErrorFromErrno(errno);
    // A missing folder on the way is a path error, a missing file a file error.
    if (errno == ENOENT && !std::filesystem::is_directory(path.parent_path())) error = ERROR_PATH_NOT_FOUND;
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = InsertHandle(std::make_shared<FileObject>(descriptor, desiredAccess, shareMode));
  const bool reported = exists && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
  SetLastError(reported ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped) {
  return ferrowyn::win32::TransferOnFile("WriteFile", file, buffer, bytesToWrite, bytesWritten, overlapped,
                                         [&](ferrowyn::win32::FileObject& object, DWORD* written) {
                                           return object.Write(buffer, bytesToWrite, written);
                                         });
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped) {
  return ferrowyn::win32::TransferOnFile("ReadFile", file, buffer, bytesToRead, bytesRead, overlapped,
                                         [&](ferrowyn::win32::FileObject& object, DWORD* read) {
                                           return object.Read(buffer, bytesToRead, read);
                                         });
}
