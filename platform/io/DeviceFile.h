// A client's handle on a device: the kernel object behind a HANDLE that CreateFileW gave
// for a device interface (or OpenTarget for a scripted device). It keeps the requests
// issued on it that have not completed yet, so CancelIoEx can find them, and cancels them
// when the handle is closed, as the cleanup of the file object does on Windows.
//
// A handle opened with FILE_FLAG_OVERLAPPED cannot carry a request without an OVERLAPPED
// while anything else is outstanding on it: Windows waits on the handle itself, which any
// completion signals. Track stops the process on that misuse.
#pragma once

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/io/DeviceIo.h"
#include "platform/io/IoRequest.h"
#include "platform/win32/Handles.h"

namespace ferrowyn::io {

class DeviceFile final : public win32::KernelObject {
 public:
  DeviceFile(std::weak_ptr<IoTarget> target, bool overlappedIo)
      : target_(std::move(target)), overlappedIo_(overlappedIo) {}

  std::shared_ptr<IoTarget> Target() { return target_.lock(); }
  // Opened with FILE_FLAG_OVERLAPPED.
  bool OverlappedIo() const { return overlappedIo_; }

  // `synchronous`: the caller waits for this request without an OVERLAPPED.
  void Track(const std::shared_ptr<IoRequest>& request, OVERLAPPED* overlapped, bool synchronous);
  // Called from the request's completion routine.
  void Untrack(const IoRequest* request);
  // Outstanding requests, all of them or those of one OVERLAPPED.
  std::vector<std::shared_ptr<IoRequest>> Outstanding(const OVERLAPPED* overlapped);
  // Stores a final status in the OVERLAPPED and wakes WaitForOverlapped.
  void PublishOverlapped(OVERLAPPED* overlapped, NTSTATUS status, ULONG_PTR information);
  // Waits until the OVERLAPPED no longer reads STATUS_PENDING.
  void WaitForOverlapped(const OVERLAPPED* overlapped);

  void OnClose() override;

 private:
  struct Entry {
    std::shared_ptr<IoRequest> request;
    OVERLAPPED* overlapped;
    bool synchronous;
  };

  std::weak_ptr<IoTarget> target_;
  const bool overlappedIo_;
  std::mutex lock_;
  std::condition_variable completed_;
  std::list<Entry> outstanding_;
};

// OVERLAPPED.Internal and InternalHigh are written by the completing thread while the
// client may read them: both sides go through these. Internal holds the 32-bit status as it
// is, not sign-extended.
NTSTATUS LoadOverlappedStatus(const OVERLAPPED* overlapped);
ULONG_PTR LoadOverlappedInformation(const OVERLAPPED* overlapped);
void StoreOverlapped(OVERLAPPED* overlapped, NTSTATUS status, ULONG_PTR information);
// Puts back what the caller had in both fields.
void RestoreOverlapped(OVERLAPPED* overlapped, ULONG_PTR internal, ULONG_PTR internalHigh);

// Misuse of the I/O calls stops the process with a message naming the call, as the
// framework's misuse checks do.
[[noreturn]] void Misuse(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ferrowyn::io
