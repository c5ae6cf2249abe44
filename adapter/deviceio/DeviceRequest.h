// One synchronous request on the sensor handle of a pipeline: the step every request shares
// that the adapters send and wait for at once (the Moc* requests, the sensor's status, reset,
// attributes and slots-full requests, the relay's connect, the storage's table and flag reads).
#pragma once

#include "platform/winbio/WinBioAdapter.h"

// Sends `code` and waits for it. True on success; false with the Win32 error taken right
// after the failed call or wait (which may be 0), and ERROR_SUCCESS on success. The bytes
// the request returned go to `bytesReturned` where one is given (0 when it failed at once).
bool SendDeviceRequest(PWINBIO_PIPELINE handleSource, ULONG code, const void* input, ULONG inputSize, void* output,
                       ULONG outputSize, DWORD* win32Error, DWORD* bytesReturned = nullptr);

// SendDeviceRequest with the request's marker: 0, or marker << 16 | the Win32 error.
ULONG SendMarkedRequest(PWINBIO_PIPELINE handleSource, USHORT marker, ULONG code, const void* input, ULONG inputSize,
                        void* output, ULONG outputSize);
