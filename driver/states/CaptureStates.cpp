// The capture states: D0Capture while the held request is polled, D2Capture while the
// device idles with a request held.
//
// D2Capture::D0Entry runs under DeviceLock (taken by OnD0Entry) on the power thread: it
// polls once and then either ends the capture or starts a new poll thread; no poll thread
// runs then, because OnD0Exit stopped it before the device left D0.
#include "driver/capture/CaptureHold.h"
#include "driver/device/CBioDev.h"
#include "driver/states/DevStates.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x61b7d2e0, 0x4a9f, 0x4c31, {0x8e, 0x07, 0xd5, 0x2b, 0x96, 0x13, 0xaf, 0x7c}};

void CompleteBusy(CDevState& state, WDFREQUEST request) {
  DRV_TRACE_INFO(10, "%S: capture request %p refused, a capture is in progress", state.GetName(),
                 static_cast<void*>(request));
  WdfRequestComplete(request, WINBIO_E_DATA_COLLECTION_IN_PROGRESS);
}
}  // namespace

void D0Capture::D0Exit() { DeviceObject->SetState(kStateD2Capture); }

// The device leaves D0Capture for D0Idle when it takes the held request out, under
// DeviceLock, so no new capture can be accepted in between.
void D0Capture::CancelCapture(WDFREQUEST request) {
  DRV_TRACE_INFO(11, "D0Capture: cancel of %p", static_cast<void*>(request));
  DeviceObject->CancelCapture(request);
}

void D0Capture::Capture(WDFREQUEST request) { CompleteBusy(*this, request); }

void D2Capture::D0Entry() {
  CBioDev& device = *DeviceObject;
  if (device.PendingCaptureRequest.load() == nullptr) {
    DRV_TRACE_ERROR(12, "D2Capture: no capture request held");
    device.SetState(kStateD0Idle);
    return;
  }
  if (ApplyCaptureHoldRule(device)) {
    device.SetState(kStateD0Idle);  // the request stays held and cancelable
    return;
  }
  if (device.PollCapture() == 1) {
    device.SetState(kStateD0Idle);
    return;
  }
  device.StopCapturePoll();
  device.SetState(kStateD0Capture);
  if (!device.StartCapturePoll()) device.SetState(kStateD0Idle);
}

void D2Capture::Capture(WDFREQUEST request) { CompleteBusy(*this, request); }
