// What the simulated bridge records for tests: every transfer as it crossed the wire, every
// command exchange decoded, and every breach of the command protocol by the host.
//
// Transfers are numbered from 1 in the order the bridge saw them (bulk and control
// transfers; pipe resets are logged but take no number). Clearing the log keeps the count,
// so a fault can always be aimed at "TransferCount() + n"; violations are never cleared.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Status.h"
#include "platform/usb/UsbBackend.h"
#include "sim/Wire.h"

namespace ferrowyn::sim {

enum class TransferKind : std::uint8_t { Control, BulkOut, BulkIn, Reset };

// Where a transfer fell in the command protocol.
enum class Phase : std::uint8_t {
  Control,  // a vendor request on the default pipe
  Block,    // a command block
  DataOut,  // OUT data of an exchange
  DataIn,   // IN data of an exchange
  Status,   // a status block
  Stray,    // outside any exchange (or on an endpoint the bridge does not serve)
  Reset,    // a pipe reset
};

struct Transfer {
  std::uint64_t number = 0;  // 0 for a reset
  TransferKind kind = TransferKind::Control;
  Phase phase = Phase::Stray;
  std::uint8_t endpoint = 0;  // 0 for control transfers
  usb::SetupPacket setup{};   // control transfers only
  ULONG requested = 0;        // bytes offered (OUT) or asked for (IN)
  std::vector<std::uint8_t> data;  // bytes that moved
  NTSTATUS status = STATUS_SUCCESS;
  ULONG timeoutMs = 0;
};

// One command exchange: the block, the data each way and the status block sent.
struct CommandRecord {
  CommandBlock block;
  std::vector<std::uint8_t> dataOut;
  std::vector<std::uint8_t> dataIn;
  std::vector<std::uint8_t> status;  // the status bytes as delivered (empty until read)
  bool complete = false;             // the last phase was delivered

  // "45/0D": byte 0 and the opcode, as the command table writes them.
  std::string Name() const;
};

enum class ViolationKind : std::uint8_t {
  BlockLength,      // an OUT that should be a command block is not 12 bytes
  UnknownCommand,   // class and opcode name no command
  DirectionBits,    // the class byte's direction bits disagree with the command's data phase
  ReservedBytes,    // bytes 4 and 5 are not zero
  UnusedParameter,  // parameter byte 2, 3 or the u32 is set where the command has none
  DataLength,       // the length field disagrees with the command's data phase
  DataPhaseLength,  // OUT data of another length than the block declared
  ReadLength,       // an IN read asks for other than the declared data length, or 5 for status
  PhaseOrder,       // a transfer in the wrong direction for the exchange's phase
  StrayRead,        // an IN read with no exchange pending
  Interleaved,      // a new command block while another exchange's data or status is outstanding
  ParameterValue,   // a parameter the command never takes (purpose, display mode, ...)
  Endpoint,         // a transfer on an endpoint the bridge does not serve (0x83, 0x84, ...)
  VendorRequest,    // a control request other than the bridge's own, or out of range
  WhileSuspended,   // a transfer while the device is suspended
  DeviceState,      // a command the device's state does not allow (refused with its status)
  HostSlot,         // a host-bound commit names another host slot than the device gave this host
  PipeReset,        // no reset, or the reset of another pipe, after a failed bulk transfer
  Unanswered,       // a transfer without a time-out that nothing answers
  Unfinished,       // an exchange left with a phase outstanding at the end of the run
};

const char* ViolationName(ViolationKind kind);

struct Violation {
  std::uint64_t transfer = 0;  // the transfer that showed it
  ViolationKind kind;
  std::string detail;
};

// One line per violation, for test failure messages.
std::string FormatViolations(const std::vector<Violation>& violations);

}  // namespace ferrowyn::sim
