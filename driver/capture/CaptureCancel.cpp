// Cancellation of the held capture request, and its end at release-hardware.
//
// The framework calls the cancel routine (OnCancelCallback, then OnRequestCancel) when a
// client cancels the held request; from then on the routine owns the request, and the
// request is completed exactly once, by the routine or by the driver path it hands it to.
// Where the routine runs:
// - inside the driver's own WdfRequestMarkCancelable, on the marking thread, when the
//   cancel came first: that thread holds DeviceLock (and may be the poll thread itself), so
//   the capture is ended and the request completed right there, with no wait for D0 (the
//   device cannot leave D0 while DeviceLock is held) and no join of the poll;
// - on a framework thread otherwise: it meets the driver's paths in CaptureCancels. A poll
//   that finds the request cancelled ends the capture under the lock it holds, so a capture
//   waiting for the lock is accepted as the new one; the routine then only completes the
//   request. When the routine comes first it takes a temporary idle reference (before the
//   lock, as waiting for D0 with the lock held would stall D0 entry), ends the capture and
//   its poll under DeviceLock, and completes the request.

#include "driver/capture/ActivityCount.h"
#include "driver/capture/SessionProtocol.h"
#include "driver/device/CBioDev.h"
#include "driver/entry/Callbacks.h"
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
  if (CaptureMarkingThread.load() == GetCurrentThreadId()) {
    // Inside the driver's own mark of the held request: DeviceLock is held on this thread.
    DRV_TRACE_INFO(19, "OnRequestCancel: %p was cancelled before it was marked", static_cast<void*>(request));
    WdfRequestComplete(request, EndCancelledCapture());
    return;
  }
  NTSTATUS noted = STATUS_CANCELLED;
  if (CaptureCancels.Arrive(request, noted) == CancelHandOver::Arrival::Noted) {
    // The capture was ended already, by the path that found the request cancelled.
    DRV_TRACE_INFO(20, "OnRequestCancel: %p completed with %x", static_cast<void*>(request), noted);
    WdfRequestComplete(request, noted);
    return;
  }
  CDevState* state = nullptr;
  ULONG stateId = 0;
  {
    DeviceLockHold hold(*this);
    // A request held while the device idles is cancelled as in D0Idle. D2Idle can hold one
    // too (a held identify capture whose device then idled). Only the held request's
    // cancel changes the state: another capture may be held by now.
    if (PendingCaptureRequest.load() == request &&
        (CurrentStateId == kStateD2Capture || CurrentStateId == kStateD2Idle))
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
  bool completes = true;
  DetachedPoll poll;
  {
    DeviceLockHold hold(*this);
    switch (CaptureCancels.Withdraw(request, completion)) {
      case CancelHandOver::Withdrawal::CompletedElsewhere:
        completes = false;  // a poll or a mark found it first and completed it
        break;
      case CancelHandOver::Withdrawal::Noted:
        break;
      case CancelHandOver::Withdrawal::Mine:
        if (PendingCaptureRequest.load() == request) {
          // The poll of this request ends with it, in the same hold: a capture accepted after
          // the lock is left starts a poll of its own, which this cancel never touches.
          poll = DetachCapturePoll();
          completion = EndCancelledCapture();
        } else {
          // Under the lock: a capture accepted before this cancel took the lock keeps the
          // reference it takes, and one accepted afterwards takes its own.
          GiveBackIdleReference();
          DRV_TRACE_ERROR(13, "CancelCapture: %p is not the held request", static_cast<void*>(request));
          completion = STATUS_CANCELLED;
        }
        break;
    }
  }
  JoinCapturePoll(poll);
  if (NT_SUCCESS(idle)) WdfDeviceResumeIdle(Device);
  // Whichever request the routine was given, it owns it: it is completed here unless the
  // path it was handed to completed it.
  if (completes) WdfRequestComplete(request, completion);
}

NTSTATUS CBioDev::EndCancelledCapture() {
  PendingCaptureRequest = nullptr;
  GiveBackIdleReference();
  if (CurrentStateId == kStateD0Capture || CurrentStateId == kStateD2Capture || CurrentStateId == kStateD2Idle)
    SetState(kStateD0Idle);
  CaptureStartedFlag = 0;
  DisarmIdleWake();
  ULONG error = 0;
  CDevProtocol* protocol = SessionProtocol(*this);
  const NTSTATUS aborted = protocol ? protocol->CmdAbortCapture(CapturePurpose, error) : STATUS_INVALID_DEVICE_STATE;
  if (!NT_SUCCESS(aborted)) DRV_TRACE_ERROR(14, "CancelCapture: abort failed %08x", error);
  if (OsBuildNumber < kInterfaceRulesBuild && EnrollActiveFlag.load() != 0 && DisplayState.load() == 0) {
    DRV_TRACE_INFO(15, "CancelCapture: reader interface enabled again");
    SetReaderInterfaceState(*this, true);
  }
  EnrollActiveFlag = 0;
  return DisplayState.load() == 0 ? HRESULT_DEVICE_NOT_AVAILABLE : STATUS_CANCELLED;
}

void CBioDev::SettleCancelledCapture(WDFREQUEST request) {
  const NTSTATUS completion = EndCancelledCapture();
  if (CaptureCancels.Settle(request, completion)) {
    DRV_TRACE_INFO(21, "capture %p cancelled: completed for its routine", static_cast<void*>(request));
    WdfRequestComplete(request, completion);
  }
}

bool CBioDev::MarkCaptureCancelable(WDFREQUEST request) {
  CaptureMarkingThread = GetCurrentThreadId();
  WdfRequestMarkCancelable(request, OnCancelCallback);
  CaptureMarkingThread = 0;
  // The routine ran inside the mark when the request is no longer held.
  return PendingCaptureRequest.load() == request;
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
    if (request == nullptr) {
      // In this order: a routine that took its note is counted as running before it did.
      if (CaptureCancels.Empty() && CaptureCallsRunning.load() == 0) return;
      // A cancel routine still to come, or still running, for a capture that was ended.
      hold.Leave();
      Sleep(kDrainSleepMs);
      continue;
    }
    const NTSTATUS unmarked = WdfRequestUnmarkCancelable(request);
    if (unmarked == STATUS_CANCELLED) {
      // Its cancel routine is about to run: the capture ends here, and the routine
      // completes the request (waited for above the next time round).
      SettleCancelledCapture(request);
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
