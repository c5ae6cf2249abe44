// CaptureData: the handler of IOCTL_BIOMETRIC_CAPTURE_DATA on the default queue.
//
// It checks the buffers and the capture parameters (purpose, format, flags), starts the
// capture on the device and hands the request to the current state, which holds it
// (D0Idle) or refuses it as busy. The purpose, the capture's idle reference, the start
// command, the display-mode command and the hand-over are done under DeviceLock, so a
// further request waits while a capture is polled (which goes on with its own purpose) and
// is then accepted as the new one, with the idle reference the ended capture gave back.
//
// A temporary idle reference, taken before the lock (D0 entry takes the lock, so waiting
// for D0 while holding it would never end), keeps the device in D0 for the commands here
// whatever the other paths do with the capture's reference meanwhile.
#include "common/LittleEndian.h"
#include "driver/capture/ActivityCount.h"
#include "driver/capture/CaptureReply.h"
#include "driver/capture/SessionProtocol.h"
#include "driver/device/CBioDev.h"
#include "driver/dispatch/RequestBuffers.h"
#include "driver/power/TemporaryIdleReference.h"
#include "driver/protocol/ChannelCommands.h"
#include "driver/states/CDevState.h"
#include "driver/states/DeviceLockHold.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x0e5c3b92, 0x6d1a, 0x47f8, {0xb2, 0x4e, 0x19, 0xa8, 0x7c, 0x05, 0xe3, 0x61}};

constexpr std::size_t kPurposeOffset = offsetof(WINBIO_CAPTURE_PARAMETERS, Purpose);
constexpr std::size_t kFormatOwnerOffset =
    offsetof(WINBIO_CAPTURE_PARAMETERS, Format) + offsetof(WINBIO_REGISTERED_FORMAT, Owner);
constexpr std::size_t kFormatTypeOffset =
    offsetof(WINBIO_CAPTURE_PARAMETERS, Format) + offsetof(WINBIO_REGISTERED_FORMAT, Type);
constexpr std::size_t kFlagsOffset = offsetof(WINBIO_CAPTURE_PARAMETERS, Flags);
static_assert(kPurposeOffset == 4 && kFormatOwnerOffset == 6 && kFormatTypeOffset == 8 && kFlagsOffset == 28);

bool SupportedPurpose(UCHAR purpose) {
  switch (purpose) {
    case WINBIO_PURPOSE_VERIFY:
    case WINBIO_PURPOSE_IDENTIFY:
    case WINBIO_PURPOSE_ENROLL:
    case WINBIO_PURPOSE_ENROLL_FOR_VERIFICATION:
    case WINBIO_PURPOSE_ENROLL_FOR_IDENTIFICATION:
    case WINBIO_PURPOSE_AUDIT:
      return true;
    default:
      return false;
  }
}

// The states whose Capture takes the request (holds it or answers busy).
bool StateTakesCapture(ULONG stateId) {
  return stateId == kStateD0Idle || stateId == kStateD0Capture || stateId == kStateD2Capture;
}

}  // namespace

void CBioDev::CaptureData(WDFREQUEST request) {
  const ActivityCount running(CaptureCallsRunning);
  DRV_TRACE_INFO(11, "CaptureData %p", static_cast<void*>(request));
  const RequestBuffers buffers = TakeRequestBuffers(*this, request);
  if (buffers.input.size() < sizeof(WINBIO_CAPTURE_PARAMETERS) ||
      buffers.output.size() < capture_reply::kMinimumBuffer) {
    DRV_TRACE_ERROR(12, "CaptureData: input %u / output %u bytes refused", static_cast<ULONG>(buffers.input.size()),
                    static_cast<ULONG>(buffers.output.size()));
    WdfRequestComplete(request, E_INVALIDARG);
    return;
  }
  if (buffers.output.size() < capture_reply::kFullReplyBuffer) {
    DRV_TRACE_INFO(13, "CaptureData: output %u bytes, size reply", static_cast<ULONG>(buffers.output.size()));
    capture_reply::WriteSizeReply(buffers.output);
    WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, capture_reply::kMinimumBuffer);
    return;
  }

  const UCHAR purpose = buffers.input[kPurposeOffset];
  const USHORT owner = ferrowyn::le::Load16(buffers.input, kFormatOwnerOffset);
  const USHORT type = ferrowyn::le::Load16(buffers.input, kFormatTypeOffset);
  const UCHAR flags = buffers.input[kFlagsOffset];
  // Each failing check replaces the result, so the last one's code is reported.
  HRESULT refusal = S_OK;
  if (!SupportedPurpose(purpose)) {
    DRV_TRACE_ERROR(14, "CaptureData: purpose %x not supported", static_cast<ULONG>(purpose));
    refusal = WINBIO_E_UNSUPPORTED_PURPOSE;
  }
  if (type != WINBIO_ANSI_381_FORMAT_TYPE || owner != WINBIO_ANSI_381_FORMAT_OWNER) {
    DRV_TRACE_ERROR(15, "CaptureData: format %x/%x not supported", static_cast<ULONG>(owner), static_cast<ULONG>(type));
    refusal = WINBIO_E_UNSUPPORTED_DATA_FORMAT;
  }
  if (flags != WINBIO_DATA_FLAG_RAW) {
    DRV_TRACE_ERROR(16, "CaptureData: flags %x not supported", static_cast<ULONG>(flags));
    refusal = WINBIO_E_UNSUPPORTED_DATA_TYPE;
  }
  if (refusal != S_OK) {
    capture_reply::WriteErrorReply(buffers.output, refusal);
    WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, capture_reply::kErrorReplySize);
    return;
  }

  const TemporaryIdleReference powered(*this);
  DeviceLockHold hold(*this);
  // Under the lock: a capture being polled goes on with its own purpose until it ends.
  CapturePurpose = purpose;
  DRV_TRACE_INFO(17, "CaptureData: purpose %x", static_cast<ULONG>(purpose));
  const NTSTATUS idle = TakeIdleReference(FALSE);  // the device is in D0 already
  DRV_TRACE_INFO(18, "CaptureData: idle reference %x", idle);
  ULONG error = 0;
  CDevProtocol* protocol = SessionProtocol(*this);
  const NTSTATUS started = protocol ? protocol->CmdStartCapture(CapturePurpose, error) : STATUS_INVALID_DEVICE_STATE;
  if (!NT_SUCCESS(started)) {
    DRV_TRACE_ERROR(19, "CaptureData: start command failed %08x", error);
    WdfRequestComplete(request, STATUS_UNSUCCESSFUL);
    return;  // the idle reference stays held until the next capture ends
  }
  CaptureStartedFlag = 1;
  DRV_TRACE_INFO(20, "CaptureData: capture started");
  if (DisplayModeCommands && DisplayState.load() == 0) {
    const ULONG mode = CmdDisplayMode(Channel, kDisplayModeOff);
    DRV_TRACE_INFO(21, "CaptureData: display mode off %08x", mode);
  }
  DRV_TRACE_INFO(22, "CaptureData: display state %u", static_cast<ULONG>(DisplayState.load()));
  if (DisplayState.load() == 0) ArmIdleWake();

  const ULONG stateId = CurrentStateId;
  CDevState* state = GetCurrentState();
  state->Capture(request);
  if (!StateTakesCapture(stateId)) {
    // Only states that never see a capture request get here (the download states at
    // start, or D2Idle when D0 could not be reached): the request is not left hanging.
    DRV_TRACE_ERROR(23, "CaptureData: %S takes no capture request", state->GetName());
    WdfRequestComplete(request, STATUS_INVALID_DEVICE_STATE);
  }
}
