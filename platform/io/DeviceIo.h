// Device I/O of the stand-in, as a client process sees it: open a handle on a device
// interface the driver published, send control requests synchronously or overlapped,
// wait for and cancel them.
//
// Requests are buffered: the driver gets an input buffer and a separate, zeroed output
// buffer owned by the I/O stand-in. On a completion status that is not an error,
// min(information, output length) bytes are copied back to the caller. The caller sees
// the status as Win32 does: success for any non-error status; GetLastError 995 for
// STATUS_CANCELLED; xxxx for an HRESULT 0x8007xxxx; the Win32 number of the framing table
// for its thirteen NTSTATUS values; ERROR_MR_MID_NOT_FOUND (317) for any other failure.
//
// A request to a device that is gone (removed, or a handle whose device was removed) or not
// started completes at once with STATUS_NO_SUCH_DEVICE: ERROR_NO_SUCH_DEVICE (433) for the
// client. An overlapped call that completes before it returns (success or failure) returns
// TRUE or FALSE with the completion's error, never ERROR_IO_PENDING, and signals hEvent all
// the same. CancelIoEx does not wait; CloseHandle cancels what is outstanding on the handle.
// Requests whose device is of the test's own making (IoTarget, OpenTarget): IoRequest.h.
#pragma once

#include <string>
#include <vector>

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/FileApi.h"

struct OVERLAPPED {
  ULONG_PTR Internal;      // completion status while pending, then the final status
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
