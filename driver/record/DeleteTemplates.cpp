// IOCTL_MOC_DELETE_TEMPLATES: the batch deletion of template slots.
//
// The request hands over up to 256 slot numbers. The driver copies them into the device
// object's DeleteList, starts a job on a detached thread and completes the request without
// waiting for it; the job deletes the slots one by one, in list order, 100 ms apart, on the
// device channel; a failed deletion does not stop the job. Each job works on its own copy
// of the list, so a new request while a job runs neither cuts nor changes the running job.
// For each command the job brings the device to D0 with an idle reference of its own, so
// it also runs while the device idles.
//
// A request is answered as done only once its job runs: a job enters the device's
// DeleteJobTracker and its thread exists before the request completes, and the release of
// the device waits for it to delete its last slot, without the pacing (FinishDeleteJobs).
// A request whose job cannot start (the device is being released, no memory, no thread)
// fails.
#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/protocol/ChannelCommands.h"
#include "driver/record/EnrollRecord.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x6d2f1c3e, 0x8b47, 0x4a0e, {0x9c, 0x55, 0x3e, 0x71, 0x0b, 0xd4, 0x2a, 0x96}};

struct DeleteJob {
  CBioDev* Device;
  std::array<UCHAR, 256> List;
  ULONG Length;
};

void DeleteTemplatesWorker(CBioDev& device, const DeleteJob& job) {
  for (ULONG index = 0; index < job.Length; ++index) {
    const UCHAR slot = job.List[index];
    DRV_TRACE_INFO(11, "delete job: slot %u", slot);
    const NTSTATUS idle = WdfDeviceStopIdle(device.Device, TRUE);
    DRV_TRACE_INFO(12, "delete job: stop idle %08x", idle);
    const ULONG result = CmdDeleteTemplate(device.Channel, slot);
    if (result != 0) DRV_TRACE_ERROR(13, "delete job: slot %u failed %08x", slot, result);
    if (NT_SUCCESS(idle)) WdfDeviceResumeIdle(device.Device);
    device.DeleteJobs.Pause(kDeleteTemplatesPacingMs);
  }
}

}  // namespace

DWORD DeleteTemplatesThread(LPVOID parameter) {
  DRV_TRACE_INFO(14, "DeleteTemplatesThread");
  const std::unique_ptr<DeleteJob> job(static_cast<DeleteJob*>(parameter));
  if (!job || job->Device == nullptr) {
    DRV_TRACE_ERROR(15, "DeleteTemplatesThread: no device object");
    return 0;
  }
  CBioDev& device = *job->Device;
  DeleteTemplatesWorker(device, *job);
  device.DeleteJobs.Leave();
  return 0;
}

void CBioDev::DeleteTemplates(WDFREQUEST request) {
  const RequestBuffers buffers = TakeRequestBuffers(*this, request);
  DRV_TRACE_INFO(16, "DeleteTemplates: %u slots", static_cast<ULONG>(buffers.input.size()));
  if (buffers.input.size() > DeleteList.size()) {
    DRV_TRACE_ERROR(17, "DeleteTemplates: a list of %u slots is refused", static_cast<ULONG>(buffers.input.size()));
    WdfRequestComplete(request, STATUS_INVALID_BUFFER_SIZE);
    return;
  }
  std::unique_ptr<DeleteJob> job(new (std::nothrow) DeleteJob{this, {}, static_cast<ULONG>(buffers.input.size())});
  {
    const std::lock_guard guard(RecordLock);
    DeleteListLength = static_cast<ULONG>(buffers.input.size());
    std::copy(buffers.input.begin(), buffers.input.end(), DeleteList.begin());
    if (job) job->List = DeleteList;
  }
  if (!job) {
    DRV_TRACE_ERROR(19, "DeleteTemplates: no memory for the job");
    WdfRequestComplete(request, STATUS_INSUFFICIENT_RESOURCES);
    return;
  }
  if (!DeleteJobs.Enter()) {
    DRV_TRACE_ERROR(10, "DeleteTemplates: the device is being released, no job starts");
    WdfRequestComplete(request, STATUS_INVALID_DEVICE_STATE);
    return;
  }
  const HANDLE thread = CreateThread(nullptr, 0, DeleteTemplatesThread, job.get(), 0, nullptr);
  if (thread == nullptr || thread == INVALID_HANDLE_VALUE) {
    DRV_TRACE_ERROR(18, "DeleteTemplates: the job's thread cannot be made (%u)", GetLastError());
    DeleteJobs.Leave();
    WdfRequestComplete(request, STATUS_INSUFFICIENT_RESOURCES);
    return;
  }
  job.release();  // the thread owns it now
  CloseHandle(thread);
  // The client never waits for a deletion: the job paces itself after this.
  WdfRequestComplete(request, STATUS_SUCCESS);
}

void FinishDeleteJobs(CBioDev& device) { device.DeleteJobs.FinishAndWait(); }
