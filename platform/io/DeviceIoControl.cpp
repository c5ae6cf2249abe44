// DeviceIoControl, GetOverlappedResult and CancelIoEx on device handles.
//
// A request is sent as METHOD_BUFFERED: the device gets system buffers of its own
// (IoRequest.h). At completion min(information, output length) bytes go back to the caller
// unless the status is an error (a warning such as STATUS_BUFFER_OVERFLOW copies them and
// still fails the call); the OVERLAPPED gets status and information and its event is
// signalled.
//
// A request the device completes on the issuing thread before it is handed on (a device
// that is gone, a scripted device that answers at once) completed at once: a success
// fills the OVERLAPPED, signals its event and returns TRUE; an error leaves the OVERLAPPED
// as the caller had it and its event unsignalled. A request completed later, or on another
// thread, reads as pending (FALSE with ERROR_IO_PENDING) on a handle opened for
// overlapped I/O; a request on a handle opened without FILE_FLAG_OVERLAPPED waits for its
// completion whether it carries an OVERLAPPED or not.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/base/Faults.h"
#include "platform/io/DeviceFile.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::io::DeviceFile;
using ferrowyn::io::IoRequest;

// Tells the completion routine whether the issuer is still inside the target's Submit on
// its own thread: such a completion is reported by DeviceIoControl itself.
struct Issue {
  std::mutex lock;
  const std::thread::id issuer = std::this_thread::get_id();
  bool submitting = true;
  bool atOnce = false;
};

// The call's answer for a completed request.
BOOL Finish(IoRequest& request, LPDWORD bytesReturned) {
  const NTSTATUS status = request.Status();
  // The caller got at most its buffer's worth, whatever the device reported, and nothing
  // when the request failed.
  if (bytesReturned != nullptr)
    *bytesReturned =
        NT_ERROR(status) ? 0 : static_cast<DWORD>(std::min<ULONG_PTR>(request.Information(), request.OutputLength()));
  if (NT_SUCCESS(status)) return TRUE;
  SetLastError(ferrowyn::io::Win32ErrorFromCompletion(status));
  return FALSE;
}

}  // namespace

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  if (const auto fault = ferrowyn::faults::Fail("DeviceIoControl")) {
    SetLastError(static_cast<DWORD>(*fault));
    return FALSE;
  }
  auto file = ferrowyn::win32::ReferenceHandleAs<DeviceFile>(device);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((inBuffer == nullptr && inBufferSize > 0) || (outBuffer == nullptr && outBufferSize > 0)) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // Without an OVERLAPPED the byte count is where the call reports; Windows requires it.
  if (overlapped == nullptr && bytesReturned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<ferrowyn::win32::WaitableObject> event;
  if (overlapped != nullptr && overlapped->hEvent != nullptr) {
    event = ferrowyn::win32::ReferenceHandleAs<ferrowyn::win32::WaitableObject>(overlapped->hEvent);
    if (!event) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  const bool waits = overlapped == nullptr || !file->OverlappedIo();
  ULONG_PTR callersInternal = 0;
  ULONG_PTR callersInternalHigh = 0;
  if (overlapped != nullptr) {
    callersInternal = overlapped->Internal;
    callersInternalHigh = overlapped->InternalHigh;
  }

  auto issue = std::make_shared<Issue>();
  auto* out = static_cast<std::uint8_t*>(outBuffer);
  auto completion = [file, out, outBufferSize, overlapped, event, issue](IoRequest& request, NTSTATUS status,
                                                                         ULONG_PTR information) {
    const ULONG_PTR returned = std::min<ULONG_PTR>(information, outBufferSize);
    if (!NT_ERROR(status) && out != nullptr && request.OutputBuffer() != nullptr)
      std::memcpy(out, request.OutputBuffer(), returned);
    bool report = true;
    {
      std::lock_guard guard(issue->lock);
      if (issue->submitting && std::this_thread::get_id() == issue->issuer) {
        issue->atOnce = true;
        report = false;
      }
    }
    if (report && overlapped != nullptr) ferrowyn::io::StoreOverlapped(overlapped, status, returned);
    file->Untrack(&request);
    if (report && event) event->Signal();
  };
  std::shared_ptr<IoRequest> request;
  try {
    request = std::make_shared<IoRequest>(
        ioControlCode, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(inBuffer), inBufferSize),
        outBufferSize, std::move(completion));
  } catch (const std::bad_alloc&) {  // the system buffers could not be had; no exception reaches the caller
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (event) event->Reset();
  // Pending from here on; put back below when the request fails at once.
  if (overlapped != nullptr) ferrowyn::io::StoreOverlapped(overlapped, STATUS_PENDING, 0);
  file->Track(request, overlapped, overlapped == nullptr);
  if (auto target = file->Target()) target->Submit(request);
  else request->Complete(ferrowyn::io::kDeviceGoneStatus, 0);

  bool atOnce = false;
  {
    std::lock_guard guard(issue->lock);
    issue->submitting = false;
    atOnce = issue->atOnce;
  }
  if (atOnce) {
    const NTSTATUS status = request->Status();
    if (overlapped != nullptr) {
      if (NT_ERROR(status)) {
        ferrowyn::io::RestoreOverlapped(overlapped, callersInternal, callersInternalHigh);
      } else {
        file->PublishOverlapped(overlapped, status, std::min<ULONG_PTR>(request->Information(), outBufferSize));
        if (event) event->Signal();
      }
    }
    return Finish(*request, bytesReturned);
  }
  if (waits) {
    request->WaitDone();
    return Finish(*request, bytesReturned);
  }
  if (bytesReturned != nullptr) *bytesReturned = 0;
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL GetOverlappedResult(HANDLE device, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait) {
  auto file = ferrowyn::win32::ReferenceHandleAs<DeviceFile>(device);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NTSTATUS status = ferrowyn::io::LoadOverlappedStatus(overlapped);
  if (status == STATUS_PENDING) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    file->WaitForOverlapped(overlapped);
    status = ferrowyn::io::LoadOverlappedStatus(overlapped);
  }
  if (bytesTransferred != nullptr)
    *bytesTransferred = static_cast<DWORD>(ferrowyn::io::LoadOverlappedInformation(overlapped));
  if (NT_SUCCESS(status)) return TRUE;
  SetLastError(ferrowyn::io::Win32ErrorFromCompletion(status));
  return FALSE;
}

BOOL CancelIoEx(HANDLE device, LPOVERLAPPED overlapped) {
  auto file = ferrowyn::win32::ReferenceHandleAs<DeviceFile>(device);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const auto requests = file->Outstanding(overlapped);
  if (requests.empty()) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  for (const auto& request : requests) request->Cancel();
  return TRUE;
}
