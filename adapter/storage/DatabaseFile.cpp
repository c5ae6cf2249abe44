// The host database file (see DatabaseFile.h): read whole or not at all, replaced whole.
#include "adapter/storage/DatabaseFile.h"

#include <algorithm>

#include "adapter/storage/DatabaseRecord.h"
#include "platform/base/Utf16.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileCommit.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Security.h"

namespace ferrowyn::storage {
namespace {

// The database names accounts and their enrolments: only the owner (and the system) may
// read or change it.
constexpr char16_t kOwnerOnlyDescriptor[] = u"D:P(A;;FA;;;OW)(A;;FA;;;SY)";

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Closes now and says whether the close succeeded.
  bool Close() {
    if (!Valid()) return true;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed == TRUE;
  }

 private:
  HANDLE handle_;
};

class OwnerOnlyAttributes {
 public:
  OwnerOnlyAttributes() {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnlyDescriptor, SDDL_REVISION_1, &descriptor_,
                                                             nullptr) == TRUE) {
      attributes_ = {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
    }
  }
  OwnerOnlyAttributes(const OwnerOnlyAttributes&) = delete;
  OwnerOnlyAttributes& operator=(const OwnerOnlyAttributes&) = delete;
  ~OwnerOnlyAttributes() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  SECURITY_ATTRIBUTES* Get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

std::string Narrow(std::u16string_view path) { return text::ToUtf8(path); }

DWORD WriteWhole(HANDLE file, std::span<const std::uint8_t> image) {
  std::size_t done = 0;
  while (done < image.size()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(image.size() - done);
    if (WriteFile(file, image.data() + done, chunk, &written, nullptr) != TRUE) return GetLastError();
    if (written == 0) return ERROR_GEN_FAILURE;
    done += written;
  }
  return ERROR_SUCCESS;
}

}  // namespace

DatabaseFileRead ReadDatabaseFile(std::u16string_view path, std::span<std::uint8_t> records) {
  std::fill(records.begin(), records.end(), std::uint8_t{0});
  FileHandle file(CreateFileA(Narrow(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return DatabaseFileRead::Missing;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.Get(), &size) != TRUE) return DatabaseFileRead::Corrupted;
  if (static_cast<std::uint64_t>(size.QuadPart) != records.size()) {
    return size.QuadPart == 0 ? DatabaseFileRead::Empty : DatabaseFileRead::Corrupted;
  }
  std::size_t done = 0;
  while (done < records.size()) {
    DWORD read = 0;
    const auto chunk = static_cast<DWORD>(records.size() - done);
    if (ReadFile(file.Get(), records.data() + done, chunk, &read, nullptr) != TRUE || read == 0) break;
    done += read;
  }
  const bool sound = done == records.size() && std::all_of(RecordsOf(records).begin(), RecordsOf(records).end(),
                                                            [](const DatabaseRecord& r) { return IsSoundRecord(r); });
  if (!sound) {
    std::fill(records.begin(), records.end(), std::uint8_t{0});
    return DatabaseFileRead::Corrupted;
  }
  return DatabaseFileRead::Read;
}

std::u16string TemporaryPathOf(std::u16string_view path) { return std::u16string(path) + u".tmp"; }

DWORD RewriteDatabaseFile(std::u16string_view path, std::span<const std::uint8_t> image, bool replace) {
  const std::u16string temporary = TemporaryPathOf(path);
  OwnerOnlyAttributes attributes;
  if (attributes.Get() == nullptr) return GetLastError();
  DWORD error = ERROR_SUCCESS;
  {
    FileHandle file(CreateFileA(Narrow(temporary).c_str(), GENERIC_WRITE, 0, attributes.Get(), CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return GetLastError();
    error = WriteWhole(file.Get(), image);
    if (error == ERROR_SUCCESS && FlushFileBuffers(file.Get()) != TRUE) error = GetLastError();
    if (!file.Close() && error == ERROR_SUCCESS) error = GetLastError();
  }
  if (error == ERROR_SUCCESS) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(temporary.c_str(), std::u16string(path).c_str(), flags) != TRUE) error = GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());  // best effort: the old file is what counts
    SetLastError(error);
  }
  return error;
}

PathKind QueryPathKind(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(std::u16string(path).c_str(), GetFileExInfoStandard, &data) != TRUE) return PathKind::Absent;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

bool HoldingFolderExists(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"/\\");
  if (cut == std::u16string_view::npos || cut == 0) return false;
  return QueryPathKind(path.substr(0, cut)) == PathKind::Folder;
}

}  // namespace ferrowyn::storage
