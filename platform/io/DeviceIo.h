// Device I/O of the stand-in, as a client process sees it: open a handle on a device
// interface the driver published, send control requests synchronously or overlapped,
// wait for and cancel them.
//
// Requests are buffered: the driver gets system buffers owned by the I/O stand-in, never the
// caller's memory, and its output buffer is not zeroed for it (IoRequest.h). Unless the
// completion status is an error, min(information, output length) bytes are copied back to
// the caller; a warning status copies them and fails the call all the same. The caller sees
// the status as Win32 does, through the system's conversion (Win32ErrorFromCompletion):
// success for a status that is not negative; GetLastError 995 for STATUS_CANCELLED; xxxx for
// an HRESULT 0x8007xxxx; a status with the customer bit as it is (wider than 16 bits);
// the system's number for each NTSTATUS the driver and the stand-ins use (1 for
// STATUS_INVALID_DEVICE_REQUEST, 2 for STATUS_NO_SUCH_DEVICE, 22 for
// STATUS_INVALID_DEVICE_STATE, 122 for STATUS_BUFFER_TOO_SMALL, 1167 for
// STATUS_DEVICE_NOT_CONNECTED, ...); ERROR_MR_MID_NOT_FOUND (317) for any other.
//
// A request to a device that is gone (removed, or a handle whose device was removed) or not
// started fails at once with STATUS_NO_SUCH_DEVICE: ERROR_FILE_NOT_FOUND (2) for the client.
// On a handle opened with FILE_FLAG_OVERLAPPED a call with an OVERLAPPED returns TRUE when
// the request succeeded at once, FALSE with its error when it failed at once (the OVERLAPPED
// left as the caller had it, the event not signalled), else FALSE with ERROR_IO_PENDING; a
// call without an OVERLAPPED while anything else is outstanding on the handle stops the
// process. On a handle opened without the flag every call waits for the completion, and an
// OVERLAPPED it carries is filled and signalled as well. A call without an OVERLAPPED needs
// a byte count (ERROR_INVALID_PARAMETER otherwise). CancelIoEx does not wait; CloseHandle
// cancels what is outstanding on the handle, as the file object's cleanup does, and the
// requests complete later as they would have (their OVERLAPPED and buffers must live on).
// Requests whose device is of the test's own making (IoTarget, OpenTarget): IoRequest.h.
// Fault name "DeviceIoControl" (the armed value is the Win32 error, the call fails at once);
// its use count is the number of requests a client sent.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/FileApi.h"

struct OVERLAPPED {
  ULONG_PTR Internal;      // STATUS_PENDING while pending, then the final status (32 bits, not sign-extended)
  ULONG_PTR InternalHigh;  // information
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    } s;
    PVOID Pointer;
  } u;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// GENERIC_*, FILE_SHARE_*, the creation dispositions and FILE_* flags: platform/win32/FileApi.h.

// Opens a device interface by the path GetDeviceInterfacePaths gave.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE device, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait);
BOOL CancelIoEx(HANDLE device, LPOVERLAPPED overlapped);

namespace ferrowyn::io {

// Paths of the enabled interfaces of a class, in publication order.
std::vector<std::u16string> GetDeviceInterfacePaths(const GUID& interfaceClass);
// Opens the first enabled interface of a class; INVALID_HANDLE_VALUE when none.
HANDLE OpenDeviceInterface(const GUID& interfaceClass);
// The Win32 error a client sees for a completion status.
DWORD Win32ErrorFromCompletion(NTSTATUS status);

}  // namespace ferrowyn::io
