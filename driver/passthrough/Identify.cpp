// Identification (IOCTL_MOC_IDENTIFY), plain and within a secure session.
//
// The plain form reads the device's 42-byte match result (45/22) into the start of an
// output of at least 42 bytes and reports the whole output; the bytes after the 42 are
// cleared, so none of them carries anything stale. The secure form sends the service's
// 32-byte nonce (85/0B) and reads the 74-byte authenticated result (45/0C). Both ask for
// the console session's lock state themselves and send its lock code; the protocol object
// adds the host slot.
#include <algorithm>

#include "common/MocIoctl.h"
#include "driver/passthrough/HandlerShape.h"
#include "driver/passthrough/PassThrough.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x94c3d0f7, 0x6a1b, 0x4c28, {0xbd, 0x47, 0xe1, 0x05, 0x9f, 0x3a, 0x68, 0x82}};

static_assert(CDevProtocol::kMatchResultLength == ferrowyn::moc::kPlainMatchResultSize);
static_assert(CDevProtocol::kSecureMatchLength == sizeof(ferrowyn::moc::MatchResult));
static_assert(CDevProtocol::kNonceLength == ferrowyn::moc::kIdentifyNonceSize);

UCHAR CurrentLockCode() {
  const ULONG state = GetConsoleLockState();
  const UCHAR code = ConsoleLockCode(state);
  DRV_TRACE_INFO(10, "identify: console lock state %u, lock code %u", state, static_cast<ULONG>(code));
  return code;
}

}  // namespace

ULONG HandleIdentifySecure(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Input.size() != CDevProtocol::kNonceLength || buffers.Output.size() != CDevProtocol::kSecureMatchLength)
    return RefuseSize(request, "HandleIdentifySecure", size_test_id::kIdentifySecure, buffers);
  const UCHAR lockCode = CurrentLockCode();
  ULONG error = 0;
  const NTSTATUS status =
      session->Protocol->CmdIdentifySecure(buffers.Input.data(), CDevProtocol::kNonceLength, buffers.Output.data(),
                                           CDevProtocol::kSecureMatchLength, lockCode, error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleIdentifySecure", status, error);
  return CompleteSuccess(request, CDevProtocol::kSecureMatchLength);
}

ULONG HandleIdentify(CDevSession* session, WDFREQUEST request) {
  const PassThroughBuffers buffers = TakePassThroughBuffers(request);
  if (buffers.Output.size() < CDevProtocol::kMatchResultLength)
    return RefuseSize(request, "HandleIdentify", size_test_id::kIdentify, buffers);
  const UCHAR lockCode = CurrentLockCode();
  const auto output = buffers.Output;
  std::fill(output.begin() + CDevProtocol::kMatchResultLength, output.end(), 0);
  ULONG error = 0;
  const NTSTATUS status =
      session->Protocol->CmdIdentify(output.data(), static_cast<ULONG>(output.size()), lockCode, error);
  if (!NT_SUCCESS(status)) return FailOperation(request, "HandleIdentify", status, error);
  return CompleteSuccess(request, output.size());
}
