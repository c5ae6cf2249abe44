// A client's handle on a device: the kernel object behind a HANDLE that CreateFileW gave
// for a device interface (or OpenTarget for a scripted device). It keeps the requests
// issued on it that have not completed yet, so CancelIoEx can find them, and cancels them
// when the handle is closed, as the I/O manager's cleanup does.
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
  explicit DeviceFile(std::weak_ptr<IoTarget> target) : target_(std::move(target)) {}

  std::shared_ptr<IoTarget> Target() { return target_.lock(); }

  void Track(const std::shared_ptr<IoRequest>& request, OVERLAPPED* overlapped);
  // Called from the request's completion routine.
  void Untrack(const IoRequest* request);
  // Outstanding requests, all of them or those of one OVERLAPPED.
  std::vector<std::shared_ptr<IoRequest>> Outstanding(const OVERLAPPED* overlapped);
  // Waits until the OVERLAPPED no longer reads STATUS_PENDING.
  void WaitForOverlapped(const OVERLAPPED* overlapped);

  void OnClose() override;

 private:
  struct Entry {
    std::shared_ptr<IoRequest> request;
    OVERLAPPED* overlapped;
  };

  std::weak_ptr<IoTarget> target_;
  std::mutex lock_;
  std::condition_variable completed_;
  std::list<Entry> outstanding_;
};

// OVERLAPPED.Internal and InternalHigh are written by the completing thread while the
// client may read them: both sides go through these.
NTSTATUS LoadOverlappedStatus(const OVERLAPPED* overlapped);
ULONG_PTR LoadOverlappedInformation(const OVERLAPPED* overlapped);
void StoreOverlapped(OVERLAPPED* overlapped, NTSTATUS status, ULONG_PTR information);

}  // namespace ferrowyn::io
