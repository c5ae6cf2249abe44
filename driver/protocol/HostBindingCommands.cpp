// The commands whose form depends on host binding: both commits, both identifications and
// the duplicate check, in the plain class and in the host-bound class.
//
// Each class's virtual operation hands its own values to one shared form: the plain class
// commits the bare 32 identity bytes and sends 0 where the host slot would go; the
// host-bound class commits HostBoundCommitData and sends its HostSlot. The status byte of
// the identify and duplicate answers is not tested: their verdict is in the answer itself,
// which therefore must arrive whole (the exchange fails a short one).
#include "driver/protocol/CDevProtocol.h"
#include "driver/protocol/Exchange.h"
#include "driver/protocol/ProtocolRecords.h"

namespace dc = device_commands;

namespace {
constexpr UCHAR kNoHostSlot = 0;
}  // namespace

NTSTATUS CDevProtocol::Commit(const DeviceCommand& command, UCHAR subFactor, const UCHAR* data, ULONG dataLength,
                              bool hostBound, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (data == nullptr) return ProtocolResult(ArgumentFailure(command, STATUS_INVALID_PARAMETER), error);
  if (dataLength != kIdentityLength) return ProtocolResult(ArgumentFailure(command, STATUS_INVALID_BUFFER_SIZE), error);
  const std::span<const UCHAR, kIdentityLength> identity(data, kIdentityLength);
  if (!hostBound) return ProtocolResult(RunExchange(Pipes, command, {.Parameter2 = subFactor, .Out = identity}), error);
  const std::array<UCHAR, HostBoundCommitData::kSize> commitData =
      HostBoundCommitData::Encode(identity, HostSlot, HostId);
  return ProtocolResult(RunExchange(Pipes, command, {.Parameter2 = subFactor, .Out = commitData}), error);
}

NTSTATUS CDevProtocol::IdentifySecure(UCHAR hostSlot, const UCHAR* nonce, ULONG nonceLength, UCHAR* reply,
                                      ULONG replyLength, UCHAR lockCode, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);  // one hold for both exchanges
  if (nonce == nullptr)
    return ProtocolResult(ArgumentFailure(dc::kIdentifySecureNonce, STATUS_INVALID_PARAMETER), error);
  if (nonceLength != kNonceLength)
    return ProtocolResult(ArgumentFailure(dc::kIdentifySecureNonce, STATUS_INVALID_BUFFER_SIZE), error);
  const ExchangeOutcome sent = RunExchange(Pipes, dc::kIdentifySecureNonce, {.Out = {nonce, kNonceLength}});
  if (!NT_SUCCESS(sent.Status)) return ProtocolResult(sent, error);

  if (reply == nullptr)
    return ProtocolResult(ArgumentFailure(dc::kIdentifySecureResult, STATUS_INVALID_PARAMETER), error);
  if (replyLength != kSecureMatchLength)
    return ProtocolResult(ArgumentFailure(dc::kIdentifySecureResult, STATUS_INVALID_BUFFER_SIZE), error);
  return ProtocolResult(RunExchange(Pipes, dc::kIdentifySecureResult,
                                    {.Parameter2 = hostSlot, .Parameter3 = lockCode, .In = {reply, replyLength}}),
                        error);
}

// The caller guarantees room for the 42 bytes; the command still refuses a reply that
// could not hold them rather than write past it.
NTSTATUS CDevProtocol::Identify(UCHAR hostSlot, UCHAR* reply, ULONG replyLength, UCHAR lockCode, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (reply == nullptr) return ProtocolResult(ArgumentFailure(dc::kIdentify, STATUS_INVALID_PARAMETER), error);
  if (replyLength < kMatchResultLength)
    return ProtocolResult(ArgumentFailure(dc::kIdentify, STATUS_INVALID_BUFFER_SIZE), error);
  return ProtocolResult(
      RunExchange(Pipes, dc::kIdentify,
                  {.Parameter2 = hostSlot, .Parameter3 = lockCode, .In = {reply, kMatchResultLength}}),
      error);
}

NTSTATUS CDevProtocol::CheckDuplicate(UCHAR hostSlot, UCHAR flag, UCHAR* reply, ULONG replyLength, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (reply == nullptr) return ProtocolResult(ArgumentFailure(dc::kCheckDuplicate, STATUS_INVALID_PARAMETER), error);
  if (replyLength != kDuplicateReplyLength)
    return ProtocolResult(ArgumentFailure(dc::kCheckDuplicate, STATUS_INVALID_BUFFER_SIZE), error);
  return ProtocolResult(
      RunExchange(Pipes, dc::kCheckDuplicate, {.Parameter2 = flag, .Parameter3 = hostSlot, .In = {reply, replyLength}}),
      error);
}

// ---- CDevProtocol: no host binding ----

NTSTATUS CDevProtocol::CmdEnrollCommitSecure(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error) {
  return Commit(dc::kEnrollCommitSecure, subFactor, data, dataLength, false, error);
}

NTSTATUS CDevProtocol::CmdIdentifySecure(const UCHAR* nonce, ULONG nonceLength, UCHAR* reply, ULONG replyLength,
                                         UCHAR lockCode, ULONG& error) {
  return IdentifySecure(kNoHostSlot, nonce, nonceLength, reply, replyLength, lockCode, error);
}

NTSTATUS CDevProtocol::CmdEnrollCommit(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error) {
  return Commit(dc::kEnrollCommit, subFactor, data, dataLength, false, error);
}

NTSTATUS CDevProtocol::CmdIdentify(UCHAR* reply, ULONG replyLength, UCHAR lockCode, ULONG& error) {
  return Identify(kNoHostSlot, reply, replyLength, lockCode, error);
}

NTSTATUS CDevProtocol::CmdCheckDuplicate(UCHAR flag, UCHAR* reply, ULONG replyLength, ULONG& error) {
  return CheckDuplicate(kNoHostSlot, flag, reply, replyLength, error);
}

// ---- CHostBoundProtocol ----

NTSTATUS CHostBoundProtocol::CmdEnrollCommitSecure(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error) {
  return Commit(dc::kEnrollCommitSecure, subFactor, data, dataLength, true, error);
}

NTSTATUS CHostBoundProtocol::CmdIdentifySecure(const UCHAR* nonce, ULONG nonceLength, UCHAR* reply, ULONG replyLength,
                                               UCHAR lockCode, ULONG& error) {
  return IdentifySecure(HostSlot, nonce, nonceLength, reply, replyLength, lockCode, error);
}

NTSTATUS CHostBoundProtocol::CmdEnrollCommit(UCHAR subFactor, const UCHAR* data, ULONG dataLength, ULONG& error) {
  return Commit(dc::kEnrollCommit, subFactor, data, dataLength, true, error);
}

NTSTATUS CHostBoundProtocol::CmdIdentify(UCHAR* reply, ULONG replyLength, UCHAR lockCode, ULONG& error) {
  return Identify(HostSlot, reply, replyLength, lockCode, error);
}

NTSTATUS CHostBoundProtocol::CmdCheckDuplicate(UCHAR flag, UCHAR* reply, ULONG replyLength, ULONG& error) {
  return CheckDuplicate(HostSlot, flag, reply, replyLength, error);
}
