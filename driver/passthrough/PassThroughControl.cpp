// PassThroughControl: the sequential queue's dispatch of the device-command codes.
//
// Each request runs with DeviceLock held, so the pass-through commands, the capture poll
// and the other holders of the lock exclude each other; the device commands take the
// protocol object's lock inside (device lock first). A session whose protocol class does
// not match the host binding bring-up found answers the codes that depend on it with
// STATUS_INVALID_DEVICE_STATE rather than send them in the wrong form. Before an
// identification the driver
// records the console lock state and counts the enrolled templates, for the match-result
// follow-ups. The handler completes the request; on success the code's after-effect is
// applied: an enrolment is under way after a begin and no more after a duplicate check,
// and a commit clears the capture-start flag and, on devices that ask for it, waits for
// the next capture start (the wait takes the lock itself, so it runs after it is left).
#include "common/MocIoctl.h"
#include "driver/device/CBioDev.h"
#include "driver/passthrough/PassThrough.h"
#include "driver/states/DeviceLockHold.h"
#include "driver/trace/DriverTrace.h"
#include "driver/transport/CDevLink.h"

namespace {
constexpr GUID kTraceFileGuid = {0xe2475b19, 0x8d06, 0x4a63, {0x91, 0xf8, 0x2c, 0x6d, 0x53, 0xa0, 0xbe, 0x47}};

using Handler = ULONG (*)(CDevSession* session, WDFREQUEST request);

// The handler of a code in the session's current mode, or none.
Handler HandlerFor(ULONG ioControlCode, bool secure) {
  switch (ioControlCode) {
    case IOCTL_MOC_CONNECT_SECURE:
      return HandleConnectSecure;
    case IOCTL_MOC_ENROLL_BEGIN:
      return secure ? HandleEnrollBeginSecure : HandleEnrollBegin;
    case IOCTL_MOC_ENROLL_COMMIT:
      return secure ? HandleEnrollCommitSecure : HandleEnrollCommit;
    case IOCTL_MOC_IDENTIFY:
      return secure ? HandleIdentifySecure : HandleIdentify;
    case IOCTL_MOC_ACCEPT_SAMPLE:
      return HandleAcceptSample;
    case IOCTL_MOC_CHECK_DUPLICATE:
      return HandleCheckDuplicate;
    case IOCTL_MOC_READ_TEMPLATES:
      return HandleReadTemplates;
    case IOCTL_MOC_DELETE_TEMPLATE:
      return HandleDeleteTemplate;
    default:
      return nullptr;
  }
}

// The codes whose device commands take the host-bound form on a host-bound device.
bool DependsOnHostBinding(ULONG ioControlCode) {
  return ioControlCode == IOCTL_MOC_ENROLL_COMMIT || ioControlCode == IOCTL_MOC_IDENTIFY ||
         ioControlCode == IOCTL_MOC_CHECK_DUPLICATE;
}

}  // namespace

NTSTATUS CBioDev::PassThroughControl(WDFREQUEST request, std::size_t outputLength, std::size_t inputLength,
                                     ULONG ioControlCode) {
  DRV_TRACE_INFO(10, "PassThroughControl %x: input %u, output %u", ioControlCode, static_cast<ULONG>(inputLength),
                 static_cast<ULONG>(outputLength));
  PVOID unusedInput = nullptr;
  PVOID unusedOutput = nullptr;
  std::size_t unusedInputLength = 0;
  std::size_t unusedOutputLength = 0;
  RetrieveRequestBuffers(request, &unusedInput, &unusedInputLength, &unusedOutput, &unusedOutputLength);

  DeviceLockHold hold(*this);
  if (ioControlCode == IOCTL_MOC_CONNECT_SECURE) ConnectRequestedFlag.store(1);

  CDevSession* session = Link != nullptr ? Link->Session.get() : nullptr;
  const Handler handler = HandlerFor(ioControlCode, session != nullptr && session->SecureSessionFlag != 0);
  if (handler == nullptr) {
    DRV_TRACE_INFO(11, "PassThroughControl %x: no handler", ioControlCode);
    return STATUS_NOT_SUPPORTED;
  }
  auto refuse = [&](NTSTATUS status) {
    WdfRequestComplete(request, status);
    hold.Leave();
    DRV_TRACE_INFO(14, "PassThroughControl %x: done", ioControlCode);
    return status;
  };
  if (session == nullptr || !session->Protocol) {
    // Only a device whose bring-up failed has no session, and such a device takes no
    // requests; answer rather than reach through a missing object.
    DRV_TRACE_ERROR(12, "PassThroughControl %x: no device session", ioControlCode);
    return refuse(STATUS_INVALID_DEVICE_STATE);
  }
  if (DependsOnHostBinding(ioControlCode) && (HostBinding != 0) != (session->HostBound != 0)) {
    // The protocol class was chosen from a capability read that disagrees with the one
    // bring-up made (the first read failed): its commits, identifications and duplicate
    // checks would reach the device in the wrong form, or match another host's templates.
    DRV_TRACE_ERROR(15, "PassThroughControl %x: protocol class does not match the device's host binding",
                    ioControlCode);
    return refuse(STATUS_INVALID_DEVICE_STATE);
  }
  if (ioControlCode == IOCTL_MOC_IDENTIFY) {
    QueryConsoleLockState(ConsoleLockState);
    CountEnrolledTemplates();
  }

  const ULONG result = handler(session, request);
  if (result != 0) {
    DRV_TRACE_INFO(13, "PassThroughControl %x: DeviceErrorCode %x", ioControlCode, result);
    hold.Leave();
    DRV_TRACE_INFO(14, "PassThroughControl %x: done", ioControlCode);
    return static_cast<NTSTATUS>(result);
  }

  // The flags change while the lock is still held, so every other holder sees them with
  // the device state they belong to; only the wait, which takes the lock itself, follows.
  bool waitForCaptureStart = false;
  switch (ioControlCode) {
    case IOCTL_MOC_ENROLL_BEGIN:
      EnrollActiveFlag = 1;
      break;
    case IOCTL_MOC_ENROLL_COMMIT:
      CaptureStartedFlag.store(0);
      waitForCaptureStart = FeatureFlag2 != 0;
      break;
    case IOCTL_MOC_CHECK_DUPLICATE:
      EnrollActiveFlag = 0;
      break;
    default:
      break;
  }
  hold.Leave();
  if (waitForCaptureStart) WaitCaptureStart(2000, false);
  DRV_TRACE_INFO(14, "PassThroughControl %x: done", ioControlCode);
  return STATUS_SUCCESS;
}
