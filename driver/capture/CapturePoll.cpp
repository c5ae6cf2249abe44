// The capture poll: a thread of its own that asks the device for the held capture's
// status every 64 ms and completes the request once the device has captured.
//
// The thread holds DeviceLock for the whole of its loop, so the other users of the lock
// wait while a capture is polled. Ownership of the held request: the poll touches it only
// after WdfRequestUnmarkCancelable succeeded and until it marks it cancelable again (or
// completes it); when the unmark answers STATUS_CANCELLED, or the routine runs inside the
// mark, the poll ends the capture under the lock it holds and the request's completion is
// settled with the routine (CaptureCancel.cpp). Every path that ends a capture takes the
// request out of PendingCaptureRequest under DeviceLock, so the poll never sees a request
// that was completed elsewhere.
//
// StopCapturePoll signals the stop event without DeviceLock (under PollEventLock, which
// guards the event's handle), and counts itself as pending until it holds DeviceLock: a
// poll started in between (by a capture request that held the lock) is born stopped. It
// takes the thread and event out of their fields under
// DeviceLock, and waits for the thread and closes the handles after leaving the lock, so a
// thread that still waits for the lock can take it and end (CancelCapture uses its two
// halves, DetachCapturePoll and JoinCapturePoll, directly). A thread that finds another
// thread id in PollThreadId (or no event) ends at once.
#include "driver/capture/ActivityCount.h"
#include "driver/capture/CaptureReply.h"
#include "driver/capture/SessionProtocol.h"
#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/states/DeviceLockHold.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xb83f0c5d, 0x1e46, 0x4a72, {0x9c, 0x3b, 0x07, 0xd9, 0x64, 0x2a, 0xe1, 0x58}};

constexpr DWORD kPollIntervalMs = 64;
constexpr DWORD kPollJoinMs = 500;

constexpr UCHAR kStatusCaptured = 0;
constexpr UCHAR kStatusRestart = 2;
constexpr UCHAR kStatusBusy = 3;
}  // namespace

bool CBioDev::StartCapturePoll() {
  DeviceLockHold hold(*this);
  if (PollThread != nullptr) {
    DRV_TRACE_ERROR(10, "StartCapturePoll: a poll thread exists");
    return true;
  }
  if (PollStopEvent != nullptr) {
    DRV_TRACE_ERROR(11, "StartCapturePoll: a stop event exists");
    return true;
  }
  if (PendingCaptureRequest.load() == nullptr) {
    DRV_TRACE_ERROR(12, "StartCapturePoll: no capture request held");
    return true;
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    const std::lock_guard guard(PollEventLock);
    PollStopEvent = event;
    // A stop that signalled before this poll existed waits for the lock: it ends this poll.
    if (PollStopsPending != 0 && event != nullptr) SetEvent(event);
  }
  if (event == nullptr) {
    DRV_TRACE_ERROR(26, "StartCapturePoll: no stop event, error %u", GetLastError());
    FailHeldCapture();
    return false;
  }
  PollThreadsRunning.fetch_add(1);
  DWORD threadId = 0;
  PollThread = CreateThread(nullptr, 0, &CBioDev::CapturePollThread, this, 0, &threadId);
  if (PollThread == nullptr) {
    PollThreadsRunning.fetch_sub(1);
    DRV_TRACE_ERROR(13, "StartCapturePoll: no poll thread, error %u", GetLastError());
    JoinCapturePoll(DetachCapturePoll());
    FailHeldCapture();
    return false;
  }
  PollThreadId = threadId;
  return true;
}

// Without a poll nothing would ever answer the held capture: it ends now with the error.
void CBioDev::FailHeldCapture() {
  const WDFREQUEST request = PendingCaptureRequest.load();
  if (request == nullptr) return;
  const NTSTATUS unmarked = WdfRequestUnmarkCancelable(request);
  if (unmarked == STATUS_CANCELLED) {
    SettleCancelledCapture(request);  // the cancel routine completes it
    return;
  }
  if (!NT_SUCCESS(unmarked)) return;
  PendingCaptureRequest = nullptr;
  WdfRequestComplete(request, STATUS_INSUFFICIENT_RESOURCES);
}

void CBioDev::StopCapturePoll() {
  {
    const std::lock_guard guard(PollEventLock);
    ++PollStopsPending;
    if (PollStopEvent != nullptr) SetEvent(PollStopEvent);
  }
  DRV_TRACE_INFO(14, "StopCapturePoll");
  DetachedPoll poll;
  {
    DeviceLockHold hold(*this);  // a running poll loop leaves the lock first
    poll = DetachCapturePoll();
    const std::lock_guard guard(PollEventLock);
    --PollStopsPending;
  }
  JoinCapturePoll(poll);
  DRV_TRACE_INFO(16, "StopCapturePoll done");
}

CBioDev::DetachedPoll CBioDev::DetachCapturePoll() {
  DetachedPoll poll;
  poll.thread = PollThread;
  PollThread = nullptr;
  PollThreadId = 0;
  const std::lock_guard guard(PollEventLock);
  poll.event = PollStopEvent;
  PollStopEvent = nullptr;  // a thread still waiting for DeviceLock then ends at once
  return poll;
}

void CBioDev::JoinCapturePoll(const DetachedPoll& poll) {
  if (poll.thread != nullptr) {
    const DWORD joined = WaitForSingleObject(poll.thread, kPollJoinMs);
    DRV_TRACE_INFO(15, "StopCapturePoll: poll thread wait %u", joined);
    if (poll.thread != INVALID_HANDLE_VALUE) CloseHandle(poll.thread);
  }
  if (poll.event != nullptr && poll.event != INVALID_HANDLE_VALUE) CloseHandle(poll.event);
}

DWORD CBioDev::CapturePollThread(LPVOID parameter) {
  DRV_TRACE_INFO(17, "CapturePollThread");
  auto* device = static_cast<CBioDev*>(parameter);
  if (device == nullptr) {
    DRV_TRACE_ERROR(18, "CapturePollThread: no device object");
    return 0;
  }
  device->CapturePollLoop();
  device->PollThreadsRunning.fetch_sub(1);  // the thread's last use of the object
  return 0;
}

void CBioDev::CapturePollLoop() {
  DeviceLockHold hold(*this);
  for (;;) {
    // Read anew under the lock each time: StopCapturePoll clears both.
    if (PollStopEvent == nullptr || PollThreadId != GetCurrentThreadId()) {
      DRV_TRACE_INFO(19, "CapturePollLoop: stopped");
      return;
    }
    const DWORD waited = WaitForSingleObject(PollStopEvent, kPollIntervalMs);
    if (waited != WAIT_TIMEOUT) {
      DRV_TRACE_INFO(20, "CapturePollLoop: stop (%u)", waited);
      return;
    }
    if (PendingCaptureRequest.load() == nullptr) {
      DRV_TRACE_ERROR(21, "CapturePollLoop: no capture request held");
      return;
    }
    if (PollCapture() == 1) {
      SetState(kStateD0Idle);
      return;
    }
  }
}

UCHAR CBioDev::PollCapture() {
  const WDFREQUEST request = PendingCaptureRequest.load();
  if (request == nullptr) {
    DRV_TRACE_ERROR(22, "PollCapture: no capture request held");
    return 0;
  }
  const NTSTATUS unmarked = WdfRequestUnmarkCancelable(request);
  if (!NT_SUCCESS(unmarked)) {
    if (unmarked == STATUS_CANCELLED) {
      // The capture ends now, under this lock: a capture request waiting for the lock is
      // then taken as the new one. The cancel routine completes the request.
      DRV_TRACE_INFO(23, "PollCapture: %p is being cancelled", static_cast<void*>(request));
      SettleCancelledCapture(request);
      return 1;
    }
    DRV_TRACE_ERROR(24, "PollCapture: unmark of %p failed %x", static_cast<void*>(request), unmarked);
    return 0;
  }

  // The request is the poll's until it is marked cancelable again or completed.
  const std::span<std::uint8_t> output = TakeRequestBuffers(*this, request).output;
  if (output.size() < capture_reply::kFullReplyBuffer) {
    // CaptureData accepted only buffers that hold the reply; this one cannot be answered.
    DRV_TRACE_ERROR(25, "PollCapture: output of %u bytes", static_cast<ULONG>(output.size()));
    PendingCaptureRequest = nullptr;
    WdfRequestComplete(request, STATUS_INVALID_BUFFER_SIZE);
    return 1;
  }
  capture_reply::WriteCaptureReply(output, CapturePurpose, WINBIO_DATA_FLAG_RAW);

  // Filled locally and published whole: the record reads copy the block meanwhile.
  std::array<UCHAR, 5> statusBlock;
  statusBlock.fill(0xFF);
  ULONG error = 0;
  CDevProtocol* protocol = SessionProtocol(*this);
  const NTSTATUS queried = protocol ? protocol->CmdGetCaptureStatus(CapturePurpose, statusBlock.data(), error)
                                    : STATUS_INVALID_DEVICE_STATE;
  {
    const std::lock_guard guard(CaptureStatusLock);
    CaptureStatusBlock = statusBlock;
  }
  if (!NT_SUCCESS(queried)) {
    PendingCaptureRequest = nullptr;
    WdfRequestComplete(request, STATUS_UNSUCCESSFUL);
    DRV_TRACE_ERROR(26, "PollCapture: status query failed %08x", error);
    return 1;  // the idle reference and the idle settings stay as they are
  }
  const UCHAR status = statusBlock[0];
  DRV_TRACE_INFO(27, "PollCapture: capture status %u", static_cast<ULONG>(status));

  if (status == kStatusRestart) {
    ULONG startError = 0;
    const NTSTATUS restarted = protocol->CmdStartCapture(CapturePurpose, startError);
    DRV_TRACE_INFO(28, "PollCapture: start again %x (%08x)", restarted, NT_SUCCESS(restarted) ? 0u : startError);
  }
  // With the display off, the device may idle (and wake on a touch) unless it is busy.
  if (DisplayState.load() == 0 && status != kStatusBusy) GiveBackIdleReference();
  if (status != kStatusCaptured) return MarkCaptureCancelable(request) ? 0 : 1;

  // Out of PendingCaptureRequest before the reference goes back: a display notification
  // that takes a reference for a held capture checks again afterwards.
  PendingCaptureRequest = nullptr;
  GiveBackIdleReference();
  DisarmIdleWake();
  output[capture_reply::kStatusByte] = status;
  WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, output.size());
  DRV_TRACE_INFO(29, "PollCapture: capture %p completed", static_cast<void*>(request));
  return 1;
}
