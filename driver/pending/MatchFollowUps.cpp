// Not built yet: the match-result follow-ups, the slots-full check and the wait for a
// capture start. Until they land the two codes are refused and the wait returns at once.
#include "driver/device/CBioDev.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xea6b3fa4, 0xad8f, 0x4945, {0xb0, 0xd6, 0xaf, 0x9d, 0x32, 0x84, 0xe7, 0x11}};
}  // namespace

void CBioDev::PostMatchResult(WDFREQUEST request) {
  DRV_TRACE_ERROR(10, "PostMatchResult: not supported yet");
  WdfRequestComplete(request, STATUS_NOT_SUPPORTED);
}

void CBioDev::CheckTemplateSlotsFull(WDFREQUEST request) {
  DRV_TRACE_ERROR(11, "CheckTemplateSlotsFull: not supported yet");
  WdfRequestComplete(request, STATUS_NOT_SUPPORTED);
}

void CBioDev::WaitCaptureStart(ULONG timeoutMs, bool displayMode) {
  UNREFERENCED_PARAMETER(timeoutMs);
  UNREFERENCED_PARAMETER(displayMode);
}
