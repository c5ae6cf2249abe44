// The synchronous private request shared by the device-I/O functions and the members that
// send the same requests themselves.
//
// The service opens the sensor handle for overlapped I/O, and on such a handle Windows
// leaves a call without an OVERLAPPED undefined (its wait ends at whichever request on the
// handle completes first, a capture's included). So each request carries an OVERLAPPED
// with an event of its own and is waited for at once: synchronous for the caller, and
// right beside a capture that is still outstanding.
#include "adapter/deviceio/DeviceRequest.h"

#include "adapter/entry/AdapterConventions.h"

bool SendDeviceRequest(PWINBIO_PIPELINE handleSource, ULONG code, const void* input, ULONG inputSize, void* output,
                       ULONG outputSize, DWORD* win32Error, DWORD* bytesReturned) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) {
    *win32Error = GetLastError();
    return false;
  }
  DWORD returned = 0;
  BOOL sent = DeviceIoControl(handleSource->SensorHandle, code, const_cast<void*>(input), inputSize, output,
                              outputSize, &returned, &overlapped);
  if (!sent && GetLastError() == ERROR_IO_PENDING)
    sent = GetOverlappedResult(handleSource->SensorHandle, &overlapped, &returned, TRUE);
  *win32Error = sent ? ERROR_SUCCESS : GetLastError();
  if (bytesReturned != nullptr) *bytesReturned = returned;
  CloseHandle(overlapped.hEvent);
  return sent != FALSE;
}

ULONG SendMarkedRequest(PWINBIO_PIPELINE handleSource, USHORT marker, ULONG code, const void* input, ULONG inputSize,
                        void* output, ULONG outputSize) {
  DWORD error = ERROR_SUCCESS;
  if (SendDeviceRequest(handleSource, code, input, inputSize, output, outputSize, &error)) return 0;
  return DeviceRequestErrorCode(marker, error);
}
