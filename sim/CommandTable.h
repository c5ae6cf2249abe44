// The bridge's command table: for each command (class and opcode) its data phase, the rule
// its length field follows, the parameters it takes, whether a status block follows, and
// its handler. The framing checks of the bridge read this table; nothing else knows the
// shape of a command.
#pragma once

#include <cstdint>
#include <span>

#include "sim/Device.h"

namespace ferrowyn::sim {

enum class DataPhase : std::uint8_t { None, In, Out };

enum class LengthRule : std::uint8_t {
  None,    // no data phase: length 0
  Fixed,   // exactly `length`
  Caller,  // any length above 0
  Chunk,   // 1 to `length`
  Commit,  // `length` without host binding, kHostBoundCommitLength with it
  Records, // whole template-table records (35 bytes, 52 with host binding), at least one
};

constexpr std::uint16_t kCommitLength = 32;
constexpr std::uint16_t kHostBoundCommitLength = 49;
constexpr std::uint16_t kMaxChunkLength = 1024;

struct CommandShape {
  std::uint8_t classByte;  // byte 0 as sent, direction bits included
  std::uint8_t opcode;
  const char* name;
  DataPhase phase;
  LengthRule rule;
  std::uint16_t length;
  bool usesP2;
  bool usesP3;
  bool usesParameter;  // the u32 at bytes 6..9
  bool statusBlock;    // false only for the post-update command
  bool inRomMode;      // answered by a device without application firmware
  // The device's verdict is in its IN data, not in the status byte: a refused command
  // still answers the full length with this first byte, so no reader mistakes zeros
  // for a verdict. Zero when the status byte carries the verdict.
  std::uint8_t refusalVerdict;
  CommandHandler handler;

  bool VerdictInData() const { return refusalVerdict != 0; }
};

// The command of a block: looked up by class (without direction bits) and opcode.
const CommandShape* FindCommand(std::uint8_t classByte, std::uint8_t opcode);
std::span<const CommandShape> AllCommands();

// The data length a block must carry for the command on this device; 0 for Caller and Chunk
// (checked by range instead).
std::uint16_t ExpectedLength(const CommandShape& shape, const BridgeState& state);

}  // namespace ferrowyn::sim
