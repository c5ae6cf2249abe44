// Enrolment begin and commit (IOCTL_MOC_ENROLL_BEGIN, IOCTL_MOC_ENROLL_COMMIT), plain and
// within a secure session.
//
// The begin's input byte is the template slot the engine chose. The plain begin sends it
// with 05/20; the secure begin sends it with 45/09 and answers the device's 32-byte
// enrolment nonce. A secure begin without an output buffer (the engine's plain begin, sent
// before the secure connection was known) is answered at once, with no device command.
// The commit's 33 input bytes are an EnrollCommitRequest: the sub-factor, then the 32
// identity bytes, committed with 85/21 or, in a secure session, 85/0A; the protocol object
// adds the host binding.
#include "common/MocIoctl.h"
#include "driver/passthrough/HandlerShape.h"
#include "driver/passthrough/PassThrough.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x5b7e21a8, 0xc43f, 0x4e90, {0xa2, 0x5d, 0x0f, 0x86, 0x1b, 0xe9, 0x73, 0x2c}};

using ferrowyn::moc::EnrollCommitRequest;
constexpr std::size_t kSlotInputSize = 1;

using CommitOperation = NTSTATUS (CDevProtocol::*)(UCHAR, const UCHAR*, ULONG, ULONG&);

ULONG HandleCommit(CDevSession* session, WDFREQUEST request, const char* handler, std::uint8_t sizeTestId,
                   CommitOperation commit) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Input.size() != sizeof(EnrollCommitRequest)) return RefuseSize(request, handler, sizeTestId, buffers);
  const UCHAR* input = buffers.Input.data();
  ULONG error = 0;
  const NTSTATUS status = (session->Protocol.get()->*commit)(input[offsetof(EnrollCommitRequest, SubFactor)],
                                                             input + offsetof(EnrollCommitRequest, Identity),
                                                             sizeof(EnrollCommitRequest::Identity), error);
  if (!NT_SUCCESS(status)) return FailOperation(request, handler, status, error);
  return CompleteSuccess(request, 0);
}

}  // namespace

ULONG HandleEnrollBeginSecure(CDevSession* session, WDFREQUEST request) {
  // "No output" is the request's own length: an output buffer that could not be retrieved
  // is refused below by its size, not answered as a plain begin.
  if (RequestOutputLength(request) == 0) {
    DRV_TRACE_INFO(10, "HandleEnrollBeginSecure: no output, nothing sent");
    return CompleteSuccess(request, 0);
  }
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Output.size() != CDevProtocol::kNonceLength || buffers.Input.size() < kSlotInputSize)
    return RefuseSize(request, "HandleEnrollBeginSecure", size_test_id::kEnrollBeginSecure, buffers);
  ULONG error = 0;
  const NTSTATUS status = session->Protocol->CmdEnrollBeginSecure(
      buffers.Input[0], buffers.Output.first<CDevProtocol::kNonceLength>(), error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleEnrollBeginSecure", status, error);
  return CompleteSuccess(request, CDevProtocol::kNonceLength);
}

ULONG HandleEnrollBegin(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Input.size() != kSlotInputSize)
    return RefuseSize(request, "HandleEnrollBegin", size_test_id::kEnrollBegin, buffers);
  ULONG error = 0;
  const NTSTATUS status = session->Protocol->CmdEnrollBegin(buffers.Input[0], error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleEnrollBegin", status, error);
  return CompleteSuccess(request, 0);
}

ULONG HandleEnrollCommitSecure(CDevSession* session, WDFREQUEST request) {
  return HandleCommit(session, request, "HandleEnrollCommitSecure", size_test_id::kEnrollCommitSecure,
                      &CDevProtocol::CmdEnrollCommitSecure);
}

ULONG HandleEnrollCommit(CDevSession* session, WDFREQUEST request) {
  return HandleCommit(session, request, "HandleEnrollCommit", size_test_id::kEnrollCommit,
                      &CDevProtocol::CmdEnrollCommit);
}
