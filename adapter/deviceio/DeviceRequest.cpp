// The synchronous private request shared by the device-I/O functions and the members that
// send the same requests themselves.
#include "adapter/deviceio/DeviceRequest.h"

#include "adapter/entry/AdapterConventions.h"

bool SendDeviceRequest(PWINBIO_PIPELINE handleSource, ULONG code, const void* input, ULONG inputSize, void* output,
                       ULONG outputSize, DWORD* win32Error) {
  DWORD returned = 0;
  const BOOL sent = DeviceIoControl(handleSource->SensorHandle, code, const_cast<void*>(input), inputSize, output,
                                    outputSize, &returned, nullptr);
  *win32Error = sent ? ERROR_SUCCESS : GetLastError();
  return sent != FALSE;
}

ULONG SendMarkedRequest(PWINBIO_PIPELINE handleSource, USHORT marker, ULONG code, const void* input, ULONG inputSize,
                        void* output, ULONG outputSize) {
  DWORD error = ERROR_SUCCESS;
  if (SendDeviceRequest(handleSource, code, input, inputSize, output, outputSize, &error)) return 0;
  return DeviceRequestErrorCode(marker, error);
}
