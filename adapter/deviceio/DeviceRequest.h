// One synchronous private request on the sensor handle of a pipeline: the step every Moc*
// request shares.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

// Sends `code` without an overlapped structure. True on success; false with the Win32 error
// taken right after the call (which may be 0). The byte count is not reported.
bool SendDeviceRequest(PWINBIO_PIPELINE handleSource, ULONG code, const void* input, ULONG inputSize, void* output,
                       ULONG outputSize, DWORD* win32Error);

// SendDeviceRequest with the request's marker: 0, or marker << 16 | the Win32 error.
ULONG SendMarkedRequest(PWINBIO_PIPELINE handleSource, USHORT marker, ULONG code, const void* input, ULONG inputSize,
                        void* output, ULONG outputSize);
