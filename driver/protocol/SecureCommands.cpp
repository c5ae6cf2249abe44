// The commands of the secure connection: connect and reconnect with the reads of their
// answers, and the authenticated enrolment begin. They are the same for both protocol
// classes.
//
// A connect or reconnect is two exchanges, each under its own hold of ProtocolLock; the
// pass-through handler keeps other commands out between them with the device lock. The
// answers are read for the caller's whole length; the device may send less (a connect
// answer is as long as its model certificate makes it), and the rest of the caller's
// buffer is left as it was.
#include "driver/protocol/CDevProtocol.h"
#include "driver/protocol/Exchange.h"
#include "driver/protocol/ProtocolRecords.h"

namespace dc = device_commands;

namespace {

// The tests of a read of the caller's length: a buffer, then a length of at least 1 (the
// exchange refuses more than the block's u16 length can say).
ExchangeOutcome ReadAnswer(CUsbPipes* pipes, const DeviceCommand& command, UCHAR* buffer, ULONG length) {
  if (buffer == nullptr) return ArgumentFailure(command, STATUS_INVALID_PARAMETER);
  if (length == 0) return ArgumentFailure(command, STATUS_INVALID_BUFFER_SIZE);
  return RunExchange(pipes, command, {.In = {buffer, length}});
}

}  // namespace

NTSTATUS CDevProtocol::CmdConnect(std::span<const UCHAR, kHostRandomLength> hostRandom,
                                  std::span<const UCHAR, kHostPublicKeyLength> hostPublicKey, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (hostRandom.data() == nullptr || hostPublicKey.data() == nullptr)
    return ProtocolResult(ArgumentFailure(dc::kConnect, STATUS_INVALID_PARAMETER), error);
  const std::array<UCHAR, ConnectData::kSize> data = ConnectData::Encode(hostRandom, hostPublicKey);
  return ProtocolResult(RunExchange(Pipes, dc::kConnect, {.Out = data}), error);
}

NTSTATUS CDevProtocol::CmdReadConnectResponse(UCHAR* buffer, ULONG length, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  return ProtocolResult(ReadAnswer(Pipes, dc::kReadConnectResponse, buffer, length), error);
}

NTSTATUS CDevProtocol::CmdReconnect(std::span<const UCHAR, kHostRandomLength> hostRandom, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (hostRandom.data() == nullptr)
    return ProtocolResult(ArgumentFailure(dc::kReconnect, STATUS_INVALID_PARAMETER), error);
  const std::array<UCHAR, ReconnectData::kSize> data = ReconnectData::Encode(hostRandom);
  return ProtocolResult(RunExchange(Pipes, dc::kReconnect, {.Out = data}), error);
}

NTSTATUS CDevProtocol::CmdReadReconnectResponse(UCHAR* buffer, ULONG length, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  return ProtocolResult(ReadAnswer(Pipes, dc::kReadReconnectResponse, buffer, length), error);
}

NTSTATUS CDevProtocol::CmdEnrollBeginSecure(UCHAR slot, std::span<UCHAR, kNonceLength> reply, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  if (reply.data() == nullptr)
    return ProtocolResult(ArgumentFailure(dc::kEnrollBeginSecure, STATUS_INVALID_PARAMETER), error);
  return ProtocolResult(RunExchange(Pipes, dc::kEnrollBeginSecure, {.Parameter2 = slot, .In = reply}), error);
}
