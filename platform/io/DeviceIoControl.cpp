// DeviceIoControl, GetOverlappedResult and CancelIoEx on device handles.
//
// A request is sent as METHOD_BUFFERED: the device gets a copy of the input and a zeroed
// output buffer of its own. At completion min(information, output length) bytes go back
// to the caller when the status is not negative (nothing otherwise), the OVERLAPPED gets
// status and information, and its event is signalled, also when the request completed
// before DeviceIoControl returned. The overlapped call returns TRUE only when the request
// had completed with success by then; the synchronous call waits for the completion.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/io/DeviceFile.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::io::DeviceFile;
using ferrowyn::io::IoRequest;

BOOL Finish(IoRequest& request, LPDWORD bytesReturned) {
  const NTSTATUS status = request.Status();
  // The caller got at most its buffer's worth, whatever the device reported.
  if (bytesReturned != nullptr)
    *bytesReturned = static_cast<DWORD>(std::min<ULONG_PTR>(request.Information(), request.OutputLength()));
  if (status >= 0) return TRUE;
  SetLastError(ferrowyn::io::Win32ErrorFromCompletion(status));
  return FALSE;
}

}  // namespace

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  auto file = ferrowyn::win32::ReferenceHandleAs<DeviceFile>(device);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((inBuffer == nullptr && inBufferSize > 0) || (outBuffer == nullptr && outBufferSize > 0)) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  std::shared_ptr<ferrowyn::win32::WaitableObject> event;
  if (overlapped != nullptr && overlapped->hEvent != nullptr) {
    event = ferrowyn::win32::ReferenceHandleAs<ferrowyn::win32::WaitableObject>(overlapped->hEvent);
    if (!event) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    event->Reset();
  }
  if (overlapped != nullptr) ferrowyn::io::StoreOverlapped(overlapped, STATUS_PENDING, 0);

  auto* out = static_cast<std::uint8_t*>(outBuffer);
  auto completion = [file, out, outBufferSize, overlapped, event](IoRequest& request, NTSTATUS status,
                                                                  ULONG_PTR information) {
    if (status >= 0 && out != nullptr && request.OutputBuffer() != nullptr) {
      const std::size_t count = std::min<std::size_t>(information, outBufferSize);
      std::memcpy(out, request.OutputBuffer(), count);
    }
    if (overlapped != nullptr)
      ferrowyn::io::StoreOverlapped(overlapped, status, std::min<ULONG_PTR>(information, outBufferSize));
    file->Untrack(&request);
    if (event) event->Signal();
  };
  std::shared_ptr<IoRequest> request;
  try {
    request = std::make_shared<IoRequest>(
        ioControlCode, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(inBuffer), inBufferSize),
        outBufferSize, std::move(completion));
  } catch (const std::bad_alloc&) {  // the system buffers could not be had; no exception reaches the caller
    if (overlapped != nullptr) ferrowyn::io::StoreOverlapped(overlapped, STATUS_INSUFFICIENT_RESOURCES, 0);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  file->Track(request, overlapped);
  if (auto target = file->Target()) target->Submit(request);
  else request->Complete(ferrowyn::io::kDeviceGoneStatus, 0);

  if (overlapped == nullptr) {
    request->WaitDone();
    return Finish(*request, bytesReturned);
  }
  if (request->Done()) return Finish(*request, bytesReturned);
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
  if (status >= 0) return TRUE;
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
