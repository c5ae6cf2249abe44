// The adapters' private device requests, in function form. Each sends one synchronous
// DeviceIoControl (no overlapped structure) on the sensor handle of the object's pipeline,
// read from the pipeline at each request, and returns 0 or, for a failed request, its
// DeviceRequestError code (marker << 16 | GetLastError). The byte count the call reports is
// never looked at; every output buffer these functions own is zero-filled first, so what the
// driver does not write reads as zero.
#pragma once

#include "adapter/deviceio/CMocDeviceBuffers.h"
#include "adapter/deviceio/CMocDeviceHandle.h"

// Opens an enrolment on the chip in the given slot. With a nonce pointer the nonce size
// receives 32 before the request whatever its outcome, and on success the nonce pointer
// receives NonceBuffer, which the chip's enrolment nonce filled.
ULONG MocEnrollBegin(CMocDeviceBuffers* device, UCHAR slotIndex, PUCHAR* nonce, SIZE_T* nonceSize);

// Commits the open enrolment for an identity and sub-factor (the raw IdentityField).
ULONG MocEnrollCommit(CMocDeviceBuffers* device, const WINBIO_IDENTITY* identity, UCHAR subFactor);
ULONG MocEnrollCommit(CMocDeviceHandle* device, const WINBIO_IDENTITY* identity, UCHAR subFactor);

// The match-result reader: sends the identification (with the nonce when nonce and size are
// both given), reads the MatchResult and reports the chip's verdict: 0 with identity and
// sub-factor, WINBIO_E_UNKNOWN_ID, or WINBIO_E_BAD_CAPTURE with the reject detail. With a
// nonce, a match also fills AuthenticationBuffer. The match info (8 bytes) is stored in
// every case when a pointer is given.
ULONG MocIdentify(CMocDeviceBuffers* device, const UCHAR* nonce, ULONG nonceSize, WINBIO_IDENTITY* identity,
                  UCHAR* subFactor, ULONG* rejectDetail, PUCHAR* authentication, SIZE_T* authenticationSize,
                  UCHAR* matchInfo);

// Hands the last capture to the chip. A rejected sample is reported through the reject
// detail only (12 as 8); the result is 0 unless the request fails.
ULONG MocAcceptSample(CMocDeviceBuffers* device, UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue);
ULONG MocAcceptSample(CMocDeviceHandle* device, UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue);

// Asks the chip whether the open enrolment duplicates an enrolled template.
ULONG MocCheckDuplicate(CMocDeviceBuffers* device, WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found);
ULONG MocCheckDuplicate(CMocDeviceHandle* device, WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found);

// Deletes the template of one slot, or of every slot with kAllTemplateSlots.
ULONG MocDeleteTemplate(CMocDeviceBuffers* device, UCHAR slotIndex);
ULONG MocDeleteTemplate(CMocDeviceHandle* device, UCHAR slotIndex);

// Lets the driver fill the caller's buffer with the template table; the buffer is neither
// cleared nor read here.
ULONG MocReadTemplates(CMocDeviceBuffers* device, PUCHAR buffer, ULONG bufferSize);
ULONG MocReadTemplates(CMocDeviceHandle* device, PUCHAR buffer, ULONG bufferSize);
