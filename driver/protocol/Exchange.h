// The exchange every device command makes: write the 12-byte CommandBlock, move the data
// phase if the command has one, read the 5-byte StatusBlock, and judge the status byte.
//
// RunExchange takes no named lock: the protocol object's and the channel's commands hold
// ProtocolLock or ChannelLock around it. It holds the exchange gate of the pipes from the
// first transfer to the last, so no other exchange on the same bulk pipes can interleave.
//
// The device's answer is outside input, and a short answer is never read as success:
// - a status block shorter than 5 bytes fails at step 4 (STATUS_INFO_LENGTH_MISMATCH);
// - a fixed-length IN data phase that delivers fewer bytes fails at step 3 (the same
//   status), unless a tested status byte already failed the command at step 5.
// IN data phases of the caller's length (template table, connect answers) may be short:
// the device sends what it has, and inTransferred tells how much arrived.
#pragma once

#include <cstdint>
#include <span>

#include "driver/protocol/DeviceCommands.h"
#include "driver/transport/CUsbPipes.h"

struct ExchangeRequest {
  std::uint8_t Parameter2 = 0;
  std::uint8_t Parameter3 = 0;
  std::uint32_t Parameter = 0;        // u32 at block offset 6
  std::span<const std::uint8_t> Out;  // OUT data phase
  std::span<std::uint8_t> In;         // IN data phase, read straight into it
};

struct ExchangeOutcome {
  NTSTATUS Status = STATUS_SUCCESS;
  std::uint32_t ErrorCode = 0;    // DeviceErrorCode on failure, 0 on success
  ULONG InTransferred = 0;        // IN data bytes delivered
  std::uint8_t DeviceStatus = 0;  // status byte as read
  std::uint32_t Detail = 0;       // status detail as read
};

ExchangeOutcome RunExchange(CUsbPipes* pipes, const DeviceCommand& command, const ExchangeRequest& request);

// The failure of an argument test (step 1), traced like every other failure.
ExchangeOutcome ArgumentFailure(const DeviceCommand& command, NTSTATUS status);

// The two ways of reporting: protocol-object commands return the NTSTATUS and write the
// code to `error` on failure only; channel, download and post-update commands return the
// code itself (0 on success).
inline NTSTATUS ProtocolResult(const ExchangeOutcome& outcome, ULONG& error) {
  if (!NT_SUCCESS(outcome.Status)) error = outcome.ErrorCode;
  return outcome.Status;
}
inline ULONG CodeResult(const ExchangeOutcome& outcome) { return outcome.ErrorCode; }
