// Firmware-update commands: the download begin, chunk and status of the protocol object,
// and the post-update command of the link.
#include "driver/protocol/DownloadCommands.h"

#include "driver/protocol/CDevProtocol.h"
#include "driver/protocol/Exchange.h"

namespace dc = device_commands;

// Runs the firmware-update commands, each holding ProtocolLock for one exchange and returning its
// code. The order of begin, chunks and status reads is left to the caller.
ULONG CDevProtocol::CmdDownloadBegin(std::span<const UCHAR, 8> trailer) {
  ExchangeLockHold hold(ProtocolLock);
  return CodeResult(RunExchange(Pipes, dc::kDownloadBegin, {.Out = trailer}));
}

ULONG CDevProtocol::CmdDownloadChunk(ULONG offset, std::span<const UCHAR> data) {
  ExchangeLockHold hold(ProtocolLock);
  // The offset fills block bytes 6 to 9. An empty chunk, or one above 65535 bytes, fails at step 1
  // with nothing sent.
  return CodeResult(RunExchange(Pipes, dc::kDownloadChunk, {.Parameter = offset, .Out = data}));
}

ULONG CDevProtocol::CmdDownloadStatus(UCHAR& reply) {
  ExchangeLockHold hold(ProtocolLock);
  // Success means the byte arrived; its value is left to the caller.
  return CodeResult(RunExchange(Pipes, dc::kDownloadStatus, {.In = {&reply, 1}}));
}

ULONG CmdPostUpdate(CDevLink* link) {
  // Tested before locking, because the lock lives in the protocol object.
  if (link == nullptr || !link->Session || !link->Session->Protocol)
    return CodeResult(ArgumentFailure(dc::kPostUpdate, STATUS_INVALID_PARAMETER));
  CDevProtocol& protocol = *link->Session->Protocol;
  ExchangeLockHold hold(protocol.ProtocolLock);
  // With no status block to read, 0 says only that the block write succeeded.
  return CodeResult(RunExchange(protocol.Pipes, dc::kPostUpdate, {}));
}
