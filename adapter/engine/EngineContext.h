// EngineContext: the engine adapter's record of one pipeline, allocated zero-filled by
// Attach and freed by Detach. It lives at global scope because the pipeline names it.
#pragma once

#include "adapter/deviceio/CMocDeviceBuffers.h"
#include "platform/winbio/WinBioAdapter.h"

struct EngineContext {
  CMocDeviceBuffers* DeviceBuffers;   // owned; its handle source is the pipeline
  ULONG EnrollmentOpen;               // 1 while an enrolment is open
  HRESULT AuthenticatedBeginResult;   // last authenticated begin that got past its context test
  ULONG AuthenticatedBeginDone;       // 1 after an authenticated begin opened the chip's enrolment
  UCHAR SamplesNeeded;                // samples per enrolment
  UCHAR SamplesRemaining;             // samples still to come in the open enrolment
  ULONG SlotCount;                    // template slots of the chip
  ULONG HostBinding;                  // not 0: 52-byte template slots carrying a host id
  ULONG HashedIdentity;               // not 0: secure identifiers compared as SHA-256
  PUCHAR TemplateTable;               // room for the chip's template table; owned
  ULONG TemplateTableSize;            // SlotCount x 52 or x 35
  ULONG RecordSize;                   // enrol-record size of the last record begin
  HRESULT LastMatchResult;            // result of the last identification that reached the chip
  ULONG LastRejectDetail;             // its reject detail
  UCHAR MatchInfo[8];                 // its match info
  UCHAR SampleValue[8];               // sample value of the last sample the chip answered
  OVERLAPPED Overlapped;              // of the privileged forwarding; hEvent manual reset
  ULONG DuplicateFound;               // 1 once the chip found the open enrolment's finger enrolled
};

