// The enrol record and its named pipe, and the template-delete job: the device object's
// two small services of the default queue.
//
// The record is a zeroed buffer of the size a privileged client announced, read back
// behind a five-byte header (EnrollRecordReply) that carries the detail of the last
// capture status; a plain read keeps it while the pipe "\\.\Pipe\EnrollRecordPipe" is
// open, and releases it otherwise. The pipe is created and closed only. The record codes
// run several at once on the default queue; RecordLock serialises their use of the
// record, its size and the pipe.
//
// Release-hardware calls, before it destroys the channel:
//     FinishDeleteJobs(*this);     // running delete jobs do their last slots
//     ReleaseEnrollRecord(*this);  // closes the pipe, frees the record
#pragma once

#include "platform/base/WinTypes.h"

class CBioDev;

inline constexpr char16_t kEnrollRecordPipeName[] = u"\\\\.\\Pipe\\EnrollRecordPipe";
inline constexpr DWORD kEnrollRecordPipeBufferSize = 20000;
// The largest record a client may announce; a larger one is refused and the current
// record stays.
inline constexpr ULONG kMaxEnrollRecordSize = 1u << 20;

// Input byte of IOCTL_MOC_RECORD_PIPE.
inline constexpr UCHAR kRecordPipeCreate = 1;
inline constexpr UCHAR kRecordPipeClose = 2;

// Pause between two deletions of a job.
inline constexpr DWORD kDeleteTemplatesPacingMs = 100;

// The thread procedure of a delete job; its parameter is the job (DeleteTemplates.cpp).
DWORD DeleteTemplatesThread(LPVOID parameter);

void FinishDeleteJobs(CBioDev& device);
void ReleaseEnrollRecord(CBioDev& device);
