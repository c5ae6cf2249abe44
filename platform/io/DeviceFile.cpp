// Device handles: opening them on interfaces or on scripted targets, the bookkeeping of
// their outstanding requests, and their cleanup at close.
#include "platform/io/DeviceFile.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>

#include "platform/base/Misuse.h"
#include "platform/io/DeviceInterfaces.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::io {

void DeviceFile::Track(const std::shared_ptr<IoRequest>& request, OVERLAPPED* overlapped, bool synchronous) {
  std::lock_guard guard(lock_);
  if (overlappedIo_ && !outstanding_.empty()) {
    const bool waiting = std::any_of(outstanding_.begin(), outstanding_.end(), [](const Entry& e) { return e.synchronous; });
    if (synchronous || waiting)
      Misuse("DeviceIoControl",
             "request 0x%08X %s on a handle opened with FILE_FLAG_OVERLAPPED while another request is outstanding on "
             "it (the synchronous wait would end at whichever completes first)",
             request->IoControlCode(), synchronous ? "without an OVERLAPPED" : "sent while one without an OVERLAPPED waits");
  }
  outstanding_.push_back({request, overlapped, synchronous});
}

void DeviceFile::Untrack(const IoRequest* request) {
  // Declared before the guard, so it is destroyed after it: if this is the last reference, the
  // request's destructor runs without lock_ held.
  std::shared_ptr<IoRequest> keep;  // released outside the lock
  std::lock_guard guard(lock_);
  for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
    if (it->request.get() != request) continue;
    keep = std::move(it->request);
    outstanding_.erase(it);
    break;
  }
  // The status was stored without lock_, but waiters test it under lock_. Since this method takes
  // lock_ after that store, a waiter either sees the final status or is already asleep and gets
  // this wake-up.
  completed_.notify_all();
}

// A null overlapped selects every entry, including synchronous requests, which are tracked with a
// null pointer. The returned references keep the requests alive even if they complete and are
// untracked meanwhile.
std::vector<std::shared_ptr<IoRequest>> DeviceFile::Outstanding(const OVERLAPPED* overlapped) {
  std::lock_guard guard(lock_);
  std::vector<std::shared_ptr<IoRequest>> requests;
  for (const Entry& entry : outstanding_)
    if (overlapped == nullptr || entry.overlapped == overlapped) requests.push_back(entry.request);
  return requests;
}

void DeviceFile::PublishOverlapped(OVERLAPPED* overlapped, NTSTATUS status, ULONG_PTR information) {
  std::lock_guard guard(lock_);
  StoreOverlapped(overlapped, status, information);
  completed_.notify_all();
}

// Only Untrack on this same DeviceFile wakes the wait, so the OVERLAPPED must belong to a request
// issued on this handle and must stay valid until the wait returns.
void DeviceFile::WaitForOverlapped(const OVERLAPPED* overlapped) {
  std::unique_lock guard(lock_);
  completed_.wait(guard, [overlapped] { return LoadOverlappedStatus(overlapped) != STATUS_PENDING; });
}

// Asks for cancellation without waiting for it. A request that completes later can still call
// Untrack, because its completion routine holds a reference to this object.
void DeviceFile::OnClose() {
  for (const auto& request : Outstanding(nullptr)) request->Cancel();
}

NTSTATUS LoadOverlappedStatus(const OVERLAPPED* overlapped) {
  auto& internal = const_cast<ULONG_PTR&>(overlapped->Internal);
  // Keeps the low 32 bits only. On a 64-bit build 0xC0000120 is stored sign-extended as
  // 0xFFFFFFFFC0000120, and the narrowing gives 0xC0000120 back, so comparisons with NTSTATUS
  // constants hold.
  return static_cast<NTSTATUS>(static_cast<std::uint32_t>(std::atomic_ref(internal).load(std::memory_order_acquire)));
}

// Read the status first: the information is final only once the status is no longer
// STATUS_PENDING.
ULONG_PTR LoadOverlappedInformation(const OVERLAPPED* overlapped) {
  auto& internalHigh = const_cast<ULONG_PTR&>(overlapped->InternalHigh);
  return std::atomic_ref(internalHigh).load(std::memory_order_acquire);
}

void StoreOverlapped(OVERLAPPED* overlapped, NTSTATUS status, ULONG_PTR information) {
  RestoreOverlapped(overlapped, static_cast<std::uint32_t>(status), information);
}

void RestoreOverlapped(OVERLAPPED* overlapped, ULONG_PTR internal, ULONG_PTR internalHigh) {
  std::atomic_ref(overlapped->InternalHigh).store(internalHigh, std::memory_order_release);
  // Internal last: a reader that sees the final status also sees the information.
  std::atomic_ref(overlapped->Internal).store(internal, std::memory_order_release);
}

void Misuse(const char* function, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  StopForMisuse("io", function, format, arguments);
}

HANDLE OpenTarget(std::shared_ptr<IoTarget> target, bool overlappedIo) {
  return win32::InsertHandle(std::make_shared<DeviceFile>(target, overlappedIo));
}

HANDLE OpenDeviceInterface(const GUID& interfaceClass) {
  const std::vector<std::u16string> paths = GetDeviceInterfacePaths(interfaceClass);
  if (paths.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The path is looked up again here under a new lock, so an interface disabled since the listing
  // ends in ERROR_FILE_NOT_FOUND.
  return CreateFileW(paths.front().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace ferrowyn::io

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  UNREFERENCED_PARAMETER(desiredAccess);
  UNREFERENCED_PARAMETER(shareMode);
  UNREFERENCED_PARAMETER(securityAttributes);
  UNREFERENCED_PARAMETER(templateFile);
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (creationDisposition != OPEN_EXISTING && creationDisposition != OPEN_ALWAYS) {
    SetLastError(ERROR_ACCESS_DENIED);  // a device interface cannot be created or truncated
    return INVALID_HANDLE_VALUE;
  }
  std::u16string_view path(fileName);
  std::shared_ptr<ferrowyn::io::IoTarget> target = ferrowyn::io::FindEnabledInterface(path);
  if (!target) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return ferrowyn::win32::InsertHandle(
      std::make_shared<ferrowyn::io::DeviceFile>(target, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0));
}
