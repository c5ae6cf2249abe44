// The engine adapter's device object: the pipeline whose sensor handle carries its requests
// and the two 32-byte buffers whose addresses the engine hands to the service (the nonce of
// an authenticated enrolment begin, the authentication value of an authenticated
// identification). A pointer into them stays valid until the next request that refills the
// same buffer or until the object is destroyed.
#pragma once

#include "adapter/deviceio/Payloads.h"
#include "platform/winbio/WinBioAdapter.h"

struct CMocDeviceBuffers {
  PWINBIO_PIPELINE HandleSource = nullptr;
  PUCHAR NonceBuffer = nullptr;
  ULONG NonceBufferSize = kNonceSize;
  PUCHAR AuthenticationBuffer = nullptr;
  ULONG AuthenticationBufferSize = kAuthenticationSize;

  // Object form: the constructor leaves the object empty, Init stores the handle source and
  // allocates the two zero-filled buffers, Deinit frees them; the destructor frees nothing.
  CMocDeviceBuffers() = default;
  ~CMocDeviceBuffers() = default;
  CMocDeviceBuffers(const CMocDeviceBuffers&) = delete;
  CMocDeviceBuffers& operator=(const CMocDeviceBuffers&) = delete;
  ULONG Init(PWINBIO_PIPELINE handleSource);
  ULONG Deinit();

  // Requests; each returns 0 or a failure code with its top bit set (Moc* functions below).
  ULONG MocEnrollBegin(UCHAR slotIndex, PUCHAR* nonce, SIZE_T* nonceSize);
  ULONG MocEnrollCommit(const WINBIO_IDENTITY* identity, UCHAR subFactor);
  ULONG MocIdentify(const UCHAR* nonce, ULONG nonceSize, WINBIO_IDENTITY* identity, UCHAR* subFactor,
                    ULONG* rejectDetail, PUCHAR* authentication, SIZE_T* authenticationSize, UCHAR* matchInfo);
  ULONG MocAcceptSample(UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue);
  ULONG MocCheckDuplicate(WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found);
  ULONG MocDeleteTemplate(UCHAR slotIndex);
  ULONG MocReadTemplates(PUCHAR buffer, ULONG bufferSize);
};

// Function form of the life cycle. Create gives 0 and the object, or 0 and a null object
// when memory cannot be had (the caller tests the pointer); Destroy frees both buffers and
// the object and accepts null.
ULONG MocDeviceBuffersCreate(PWINBIO_PIPELINE handleSource, CMocDeviceBuffers** object);
ULONG MocDeviceBuffersDestroy(CMocDeviceBuffers* object);
