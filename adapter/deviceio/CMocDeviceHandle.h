// The storage adapter's device object: only the pipeline whose sensor handle carries its
// requests. It has the requests that need no buffers of their own.
#pragma once

#include "platform/winbio/WinBioAdapter.h"

struct CMocDeviceHandle {
  PWINBIO_PIPELINE HandleSource = nullptr;

  // Object form: the constructor leaves the object empty, Init stores the handle source,
  // Deinit has nothing to free; the destructor frees nothing.
  CMocDeviceHandle() = default;
  ~CMocDeviceHandle() = default;
  CMocDeviceHandle(const CMocDeviceHandle&) = delete;
  CMocDeviceHandle& operator=(const CMocDeviceHandle&) = delete;
  ULONG Init(PWINBIO_PIPELINE handleSource);
  ULONG Deinit();

  ULONG MocEnrollCommit(const WINBIO_IDENTITY* identity, UCHAR subFactor);
  ULONG MocAcceptSample(UCHAR purpose, ULONG* rejectDetail, UCHAR* sampleValue);
  ULONG MocCheckDuplicate(WINBIO_IDENTITY* identity, UCHAR* subFactor, UCHAR* found);
  ULONG MocDeleteTemplate(UCHAR slotIndex);
  ULONG MocReadTemplates(PUCHAR buffer, ULONG bufferSize);
};

ULONG MocDeviceHandleCreate(PWINBIO_PIPELINE handleSource, CMocDeviceHandle** object);
ULONG MocDeviceHandleDestroy(CMocDeviceHandle* object);
