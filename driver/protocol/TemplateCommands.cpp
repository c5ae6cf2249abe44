// The template-table commands in both forms: through the protocol object (pass-through
// handlers, host-slot choice) and through the channel (slots-full check, enrolled count,
// batch deletion). Both forms send the same blocks with the same error ids; they differ
// in lock and in how they report a failure.
#include "driver/protocol/CDevProtocol.h"
#include "driver/protocol/ChannelCommands.h"
#include "driver/protocol/ChannelExchange.h"
#include "driver/protocol/Exchange.h"

namespace dc = device_commands;

namespace {

// The argument tests of the table read: a buffer, then a length of 1 to 65535 bytes.
NTSTATUS TableArguments(const UCHAR* buffer, ULONG length) {
  if (buffer == nullptr) return STATUS_INVALID_PARAMETER;
  if (length == 0 || length > 0xFFFF) return STATUS_INVALID_BUFFER_SIZE;
  return STATUS_SUCCESS;
}

ExchangeOutcome ReadTemplates(CUsbPipes* pipes, UCHAR* buffer, ULONG length) {
  if (NTSTATUS status = TableArguments(buffer, length); !NT_SUCCESS(status))
    return ArgumentFailure(dc::kReadTemplates, status);
  return RunExchange(pipes, dc::kReadTemplates, {.In = {buffer, length}});
}

}  // namespace

NTSTATUS CDevProtocol::CmdDeleteTemplate(UCHAR slot, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  return ProtocolResult(RunExchange(Pipes, dc::kDeleteTemplate, {.Parameter2 = slot}), error);
}

NTSTATUS CDevProtocol::CmdReadTemplates(UCHAR* buffer, ULONG length, ULONG& error) {
  ULONG delivered = 0;
  return CmdReadTemplates(buffer, length, delivered, error);
}

NTSTATUS CDevProtocol::CmdReadTemplates(UCHAR* buffer, ULONG length, ULONG& delivered, ULONG& error) {
  ExchangeLockHold hold(ProtocolLock);
  const ExchangeOutcome outcome = ReadTemplates(Pipes, buffer, length);
  delivered = outcome.InTransferred;
  return ProtocolResult(outcome, error);
}

ULONG CmdDeleteTemplate(CDevChannel* channel, UCHAR slot) {
  return CodeResult(ChannelExchange(channel, dc::kDeleteTemplate, {.Parameter2 = slot}));
}

ULONG CmdReadTemplates(CDevChannel* channel, UCHAR* buffer, ULONG length) {
  ChannelHold hold(channel);
  if (!hold) return CodeResult(ArgumentFailure(dc::kReadTemplates, STATUS_INVALID_PARAMETER));
  return CodeResult(ReadTemplates(channel->Pipes.get(), buffer, length));
}
