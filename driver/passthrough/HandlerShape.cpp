// Completions of the pass-through handlers.
#include "driver/passthrough/HandlerShape.h"

#include "driver/passthrough/PassThrough.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x0e8c5a71, 0x2f64, 0x4d39, {0xb8, 0x1c, 0x73, 0x9a, 0x4e, 0xd2, 0x05, 0x66}};
}  // namespace

// Completes the request, so the handler must return at once and leave the buffers alone.
ULONG RefuseSize(WDFREQUEST request, const char* handler, std::uint8_t errorId, const PassThroughBuffers& buffers) {
  DRV_TRACE_ERROR(10, "%s: input of %u bytes, output of %u bytes refused", handler,
                  static_cast<ULONG>(buffers.Input.size()), static_cast<ULONG>(buffers.Output.size()));
  WdfRequestComplete(request, STATUS_INVALID_PARAMETER);
  return DeviceErrorCode(errorId, kStepArguments, STATUS_INVALID_PARAMETER);
}

// The status goes to the requester and the code to PassThroughControl, which takes 0 as success
// and would then apply the after-effects.
ULONG FailOperation(WDFREQUEST request, const char* handler, NTSTATUS status, ULONG error) {
  DRV_TRACE_ERROR(11, "%s: device operation failed, status %x, code %x", handler, status, error);
  WdfRequestComplete(request, status);
  return error;
}

// The information value tells the requester how many output bytes are valid: a commit passes 0, a
// secure enrolment begin the 32 bytes of its nonce.
ULONG CompleteSuccess(WDFREQUEST request, ULONG_PTR information) {
  if (information == 0)
    WdfRequestComplete(request, STATUS_SUCCESS);
  else
    WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, information);
  return 0;
}
