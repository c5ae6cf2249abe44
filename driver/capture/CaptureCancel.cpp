// Cancellation of the held capture request, and its end at release-hardware.
//
// The framework calls the cancel routine (OnCancelCallback, then OnRequestCancel) when a
// client cancels the held request; from then on the routine owns the request and exactly
// this path completes it. CancelCapture takes the request out of PendingCaptureRequest
// under DeviceLock; the poll, which unmarks the request only under the same lock, then
// never touches it again, and the poll itself is ended in that same hold, before the
// request is completed. The temporary idle reference for the abort command is taken
// before the lock, as waiting for D0 with the lock held would stall D0 entry.
#include "driver/capture/ActivityCount.h"
#include "driver/capture/SessionProtocol.h"
#include "driver/device/CBioDev.h"
#include "driver/power/ReaderInterface.h"
#include "driver/states/CDevState.h"
#include "driver/states/DeviceLockHold.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x7a2d5e18, 0xc39b, 0x4e06, {0xb1, 0x8f, 0x4d, 0x60, 0x2c, 0x97, 0x3a, 0xe5}};

constexpr DWORD kDrainSleepMs = 5;

// The states whose CancelCapture completes the held request.
bool StateCancelsCapture(ULONG stateId) { return stateId == kStateD0Idle || stateId == kStateD0Capture; }
}  // namespace

void CBioDev::OnRequestCancel(WDFREQUEST request) {
  const ActivityCount running(CaptureCallsRunning);
  DRV_TRACE_INFO(10, "OnRequestCancel %p", static_cast<void*>(request));
  CDevState* state = nullptr;
  ULONG stateId = 0;
  {
    DeviceLockHold hold(*this);
    // A request held while the device idles is cancelled as in D0Idle. D2Idle can hold one
    // too (a held identify capture whose device then idled).
    if (CurrentStateId == kStateD2Capture ||
        (CurrentStateId == kStateD2Idle && PendingCaptureRequest.load() == request))
      SetState(kStateD0Idle);
    stateId = CurrentStateId;
    state = GetCurrentState();
  }
  if (StateCancelsCapture(stateId)) {
    state->CancelCapture(request);
  } else {
    // The state ignores cancels (the download states): the routine owns the request and
    // must still complete it.
    state->CancelCapture(request);
    CancelCapture(request);
  }
  // No StopCapturePoll here: once the request is completed, the client may already have a
  // new capture held and polled, whose poll is not this routine's to end.
  DRV_TRACE_INFO(18, "OnRequestCancel %p done", static_cast<void*>(request));
}

void CBioDev::CancelCapture(WDFREQUEST request) {
  DRV_TRACE_INFO(11, "CancelCapture %p, held %p", static_cast<void*>(request),
                 static_cast<void*>(PendingCaptureRequest.load()));
  const NTSTATUS idle = WdfDeviceStopIdle(Device, TRUE);
  DRV_TRACE_INFO(12, "CancelCapture: temporary idle reference %x", idle);

  NTSTATUS completion = STATUS_CANCELLED;
  DetachedPoll poll;
  {
    DeviceLockHold hold(*this);
    const bool held = PendingCaptureRequest.load() == request;
    if (held) {
      PendingCaptureRequest = nullptr;
      // The poll of this request ends with it, in the same hold: a capture accepted after
      // the lock is left starts a poll of its own, which this cancel never touches.
      poll = DetachCapturePoll();
    }
    // Under the lock: a capture accepted before this cancel took the lock keeps the
    // reference it takes, and one accepted afterwards takes its own.
    GiveBackIdleReference();
    if (!held) {
      DRV_TRACE_ERROR(13, "CancelCapture: %p is not the held request", static_cast<void*>(request));
    } else {
      if (CurrentStateId == kStateD0Capture || CurrentStateId == kStateD2Capture) SetState(kStateD0Idle);
      CaptureStartedFlag = 0;
      DisarmIdleWake();
      ULONG error = 0;
      CDevProtocol* protocol = SessionProtocol(*this);
      const NTSTATUS aborted =
          protocol ? protocol->CmdAbortCapture(CapturePurpose, error) : STATUS_INVALID_DEVICE_STATE;
      if (!NT_SUCCESS(aborted)) DRV_TRACE_ERROR(14, "CancelCapture: abort failed %08x", error);
      if (OsBuildNumber < kInterfaceRulesBuild && EnrollActiveFlag.load() != 0 && DisplayState.load() == 0) {
        DRV_TRACE_INFO(15, "CancelCapture: reader interface enabled again");
        SetReaderInterfaceState(*this, true);
      }
      EnrollActiveFlag = 0;
      completion = DisplayState.load() == 0 ? HRESULT_DEVICE_NOT_AVAILABLE : STATUS_CANCELLED;
    }
  }
  JoinCapturePoll(poll);
  if (NT_SUCCESS(idle)) WdfDeviceResumeIdle(Device);
  // Whichever request the routine was given, it owns it: it is completed here.
  WdfRequestComplete(request, completion);
}

void CBioDev::ReleaseCaptureRequest() {
  DRV_TRACE_INFO(16, "ReleaseCaptureRequest");
  for (;;) {
    // A capture request or cancel in flight ends on its own (waits for D0 give up once the
    // removal began), and may start a poll on its way, which is stopped here again; a poll
    // thread only needs DeviceLock to end.
    StopCapturePoll();
    while (PollThreadsRunning.load() != 0 || CaptureCallsRunning.load() != 0) {
      Sleep(kDrainSleepMs);
      StopCapturePoll();
    }
    DeviceLockHold hold(*this);
    const WDFREQUEST request = PendingCaptureRequest.load();
    if (request == nullptr) return;
    const NTSTATUS unmarked = WdfRequestUnmarkCancelable(request);
    if (unmarked == STATUS_CANCELLED) {
      // Its cancel routine is about to run and completes it; wait for that.
      hold.Leave();
      while (PendingCaptureRequest.load() != nullptr) Sleep(kDrainSleepMs);
      continue;
    }
    PendingCaptureRequest = nullptr;
    SetState(kStateD0Idle);
    GiveBackIdleReference();
    WdfRequestComplete(request, STATUS_CANCELLED);
    DRV_TRACE_INFO(17, "ReleaseCaptureRequest: %p cancelled", static_cast<void*>(request));
    return;
  }
}
