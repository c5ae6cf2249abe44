// The enrolment sample codes: sample acceptance (IOCTL_MOC_ACCEPT_SAMPLE) and the duplicate
// check (IOCTL_MOC_CHECK_DUPLICATE). Both work the same way in and out of a secure session.
//
// The sample acceptance sends the capture purpose (its one input byte) with 45/08 and
// answers the device's 9-byte SampleResult. The duplicate check answers a DuplicateResult:
// byte 0 is the driver's own, 1 in a secure session (so the engine reads the identity as a
// secure identifier) and 0 otherwise, and the same flag goes to the device with 45/10,
// whose 34-byte answer fills bytes 1 to 34.
#include "common/MocIoctl.h"
#include "driver/passthrough/HandlerShape.h"
#include "driver/passthrough/PassThrough.h"

namespace {

using ferrowyn::moc::DuplicateResult;
using ferrowyn::moc::SampleResult;
constexpr std::size_t kPurposeInputSize = 1;
constexpr std::size_t kDeviceAnswerOffset = offsetof(DuplicateResult, DuplicateStatus);
static_assert(sizeof(DuplicateResult) - kDeviceAnswerOffset == CDevProtocol::kDuplicateReplyLength);

}  // namespace

ULONG HandleAcceptSample(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Input.size() != kPurposeInputSize || buffers.Output.size() != sizeof(SampleResult))
    return RefuseSize(request, "HandleAcceptSample", size_test_id::kAcceptSample, buffers);
  ULONG error = 0;
  const NTSTATUS status =
      session->Protocol->CmdAcceptSample(buffers.Input[0], buffers.Output.data(), sizeof(SampleResult), error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleAcceptSample", status, error);
  return CompleteSuccess(request, sizeof(SampleResult));
}

ULONG HandleCheckDuplicate(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Output.size() != sizeof(DuplicateResult))
    return RefuseSize(request, "HandleCheckDuplicate", size_test_id::kCheckDuplicate, buffers);
  const UCHAR flag = session->SecureSessionFlag != 0 ? 1 : 0;
  buffers.Output[offsetof(DuplicateResult, SecureSession)] = flag;
  ULONG error = 0;
  const NTSTATUS status = session->Protocol->CmdCheckDuplicate(flag, buffers.Output.data() + kDeviceAnswerOffset,
                                                               CDevProtocol::kDuplicateReplyLength, error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleCheckDuplicate", status, error);
  return CompleteSuccess(request, sizeof(DuplicateResult));
}
