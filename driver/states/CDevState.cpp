// The base behaviour of a device state: each event writes an information trace and does
// nothing else.
#include "driver/states/CDevState.h"

#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xfa4b2b14, 0x37fb, 0x4e32, {0x89, 0x30, 0x2c, 0x47, 0xdc, 0x4e, 0x2b, 0x42}};
}  // namespace

const WCHAR* CDevState::GetName() { return u"CDevState"; }

void CDevState::Download(ULONG resourceId) {
  // GetName is virtual, so the trace names the derived state that ignored the event, here and in
  // the operations below.
  DRV_TRACE_INFO(10, "%S: Download(%u) ignored", GetName(), resourceId);
}

void CDevState::DownloadBuffer(const UCHAR* bytes, ULONG length) {
  // Only the length is traced and the bytes are never read, so a null pointer does no harm here.
  UNREFERENCED_PARAMETER(bytes);
  DRV_TRACE_INFO(11, "%S: DownloadBuffer(%u bytes) ignored", GetName(), length);
}

void CDevState::D0Entry() { DRV_TRACE_INFO(12, "%S: D0Entry ignored", GetName()); }

void CDevState::D0Exit() { DRV_TRACE_INFO(13, "%S: D0Exit ignored", GetName()); }

void CDevState::CancelCapture(WDFREQUEST request) {
  DRV_TRACE_INFO(14, "%S: CancelCapture(%p) ignored", GetName(), static_cast<void*>(request));
}

void CDevState::Capture(WDFREQUEST request) {
  // The request is only printed as a pointer and stays pending, so a state that can receive
  // captures must override this and complete or hold it.
  DRV_TRACE_INFO(15, "%S: Capture(%p) ignored", GetName(), static_cast<void*>(request));
}
