// Plain commands of the protocol object: enrolment begin, the capture commands and the
// sample acceptance. The sample's status byte is not tested: its verdict is in the nine
// bytes the device sends, so those must all arrive.
#include <array>
#include <cstring>

#include "driver/protocol/CDevProtocol.h"
#include "driver/protocol/Exchange.h"

namespace dc = device_commands;

namespace {
constexpr ULONG kCaptureStatusLength = 5;
constexpr ULONG kSampleResultLength = 9;
}  // namespace

NTSTATUS CDevProtocol::CmdEnrollBegin(UCHAR value, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  return ProtocolResult(RunExchange(Pipes, dc::kEnrollBegin, {.Parameter2 = value}), error);
}

NTSTATUS CDevProtocol::CmdStartCapture(UCHAR purpose, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  return ProtocolResult(RunExchange(Pipes, dc::kStartCapture, {.Parameter2 = purpose}), error);
}

NTSTATUS CDevProtocol::CmdGetCaptureStatus(UCHAR purpose, UCHAR* reply, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (reply == nullptr) return ProtocolResult(ArgumentFailure(dc::kGetCaptureStatus, STATUS_INVALID_PARAMETER), error);
  std::array<UCHAR, kCaptureStatusLength> status{};
  const ExchangeOutcome outcome = RunExchange(Pipes, dc::kGetCaptureStatus, {.Parameter2 = purpose, .In = status});
  if (NT_SUCCESS(outcome.Status)) std::memcpy(reply, status.data(), status.size());
  return ProtocolResult(outcome, error);
}

NTSTATUS CDevProtocol::CmdAbortCapture(UCHAR purpose, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  return ProtocolResult(RunExchange(Pipes, dc::kAbortCapture, {.Parameter2 = purpose}), error);
}

NTSTATUS CDevProtocol::CmdAcceptSample(UCHAR value, UCHAR* reply, ULONG replyLength, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (reply == nullptr || replyLength != kSampleResultLength)
    return ProtocolResult(ArgumentFailure(dc::kAcceptSample, STATUS_INVALID_PARAMETER), error);
  return ProtocolResult(
      RunExchange(Pipes, dc::kAcceptSample, {.Parameter2 = value, .In = {reply, kSampleResultLength}}), error);
}
