// The idle states: D0Idle accepts a capture request, D2Idle waits for D0.
//
// D0Idle::Capture runs under DeviceLock (CaptureData holds it), so holding the request,
// marking it cancelable and starting its poll happen as one step for every other user of
// the lock: the poll, the cancel and the D0 callbacks.
#include "driver/capture/CaptureHold.h"
#include "driver/device/CBioDev.h"
#include "driver/states/DevStates.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x9d0a41f6, 0x27c3, 0x4b8e, {0x93, 0x5a, 0x61, 0xe2, 0x0f, 0x7b, 0xd4, 0x28}};
}  // namespace

void D0Idle::D0Exit() { DeviceObject->SetState(kStateD2Idle); }

void D0Idle::CancelCapture(WDFREQUEST request) {
  DRV_TRACE_INFO(10, "D0Idle: cancel of %p", static_cast<void*>(request));
  DeviceObject->CancelCapture(request);
}

void D0Idle::Capture(WDFREQUEST request) {
  CBioDev& device = *DeviceObject;
  device.StopCapturePoll();  // a poll thread left from an earlier capture
  device.SetState(kStateD0Capture);
  if (device.PendingCaptureRequest.load() == nullptr) {
    device.PendingCaptureRequest = request;
    DRV_TRACE_INFO(11, "capture request %p held", static_cast<void*>(request));
    // A request cancelled before this meets its cancel routine inside the mark, on this
    // thread: the capture ends and the request is completed there.
    if (!device.MarkCaptureCancelable(request)) return;
  } else {
    DRV_TRACE_ERROR(12, "capture request %p refused: %p is held", static_cast<void*>(request),
                    static_cast<void*>(device.PendingCaptureRequest.load()));
    WdfRequestComplete(request, WINBIO_E_DATA_COLLECTION_IN_PROGRESS);
  }
  // What follows concerns the held request.
  if (ApplyCaptureHoldRule(device)) return;
  if (!device.StartCapturePoll()) device.SetState(kStateD0Idle);
}

void D2Idle::D0Entry() { DeviceObject->SetState(kStateD0Idle); }
