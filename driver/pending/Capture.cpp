// Not built yet: the capture request and its cancellation. Until the capture path lands,
// a capture request is refused and a cancel (which only a held capture request can get)
// completes the request as cancelled.
#include "driver/device/CBioDev.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x1f750433, 0x5ef8, 0x43c1, {0xbb, 0xf0, 0x62, 0x0f, 0xfc, 0x8c, 0x9b, 0x04}};
}  // namespace

void CBioDev::CaptureData(WDFREQUEST request) {
  DRV_TRACE_ERROR(10, "CaptureData: not supported yet");
  WdfRequestComplete(request, STATUS_NOT_SUPPORTED);
}

void CBioDev::OnRequestCancel(WDFREQUEST request) {
  DRV_TRACE_INFO(11, "OnRequestCancel %p", static_cast<void*>(request));
  WdfRequestComplete(request, STATUS_CANCELLED);
}
