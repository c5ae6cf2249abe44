// The command table of the bridge: every command the host may send, with its framing.
#include "sim/CommandTable.h"

#include <array>

#include "sim/commands/Commands.h"

namespace ferrowyn::sim {
namespace {

// Holds the fixed list of bridge commands and answers lookups against it. A caller finds a row by
// class byte and opcode, then asks for the data length that row demands on the device at hand,
// which can depend on whether host binding is on. The row also carries the handler to run. The
// table is constant and has static storage, so the pointers and spans handed out stay valid for
// the whole run.
constexpr bool P2 = true, P3 = true, U32 = true, StatusBlock = true, Rom = true;
// The five names above all mean true; the column, not the word, picks the field. Rows are
// positional and follow the member order of CommandShape, so a P3 written in the p2 column would
// compile and set usesP2.
constexpr bool no = false;

// clang-format off
constexpr std::array kCommands{
  //           byte0 op    name                          phase            rule                length  p2  p3  u32  status       rom  verdict handler
  CommandShape{0x85, 0x01, "CmdConnect",                 DataPhase::Out,  LengthRule::Fixed,  101,    no, no, no,  StatusBlock, no,  0,  commands::Connect},
  CommandShape{0x45, 0x02, "CmdReadConnectResponse",     DataPhase::In,   LengthRule::Caller, 0,      no, no, no,  StatusBlock, no,  0,  commands::ReadConnectResponse},
  CommandShape{0x85, 0x03, "CmdReconnect",               DataPhase::Out,  LengthRule::Fixed,  34,     no, no, no,  StatusBlock, no,  0,  commands::Reconnect},
  CommandShape{0x45, 0x04, "CmdReadReconnectResponse",   DataPhase::In,   LengthRule::Caller, 0,      no, no, no,  StatusBlock, no,  0,  commands::ReadReconnectResponse},
  CommandShape{0x45, 0x09, "CmdEnrollBeginSecure",       DataPhase::In,   LengthRule::Fixed,  32,     P2, no, no,  StatusBlock, no,  0,  commands::EnrollBeginSecure},
  CommandShape{0x85, 0x0A, "CmdEnrollCommitSecure",      DataPhase::Out,  LengthRule::Commit, 32,     P2, no, no,  StatusBlock, no,  0,  commands::EnrollCommitSecure},
  CommandShape{0x85, 0x0B, "CmdIdentifySecure (nonce)",  DataPhase::Out,  LengthRule::Fixed,  32,     no, no, no,  StatusBlock, no,  0,  commands::IdentifySecureNonce},
  CommandShape{0x45, 0x0C, "CmdIdentifySecure (result)", DataPhase::In,   LengthRule::Fixed,  74,     P2, P3, no,  StatusBlock, no,  12, commands::IdentifySecureResult},
  CommandShape{0x05, 0x20, "CmdEnrollBegin",             DataPhase::None, LengthRule::None,   0,      P2, no, no,  StatusBlock, no,  0,  commands::EnrollBegin},
  CommandShape{0x85, 0x21, "CmdEnrollCommit",            DataPhase::Out,  LengthRule::Commit, 32,     P2, no, no,  StatusBlock, no,  0,  commands::EnrollCommit},
  CommandShape{0x45, 0x22, "CmdIdentify",                DataPhase::In,   LengthRule::Fixed,  42,     P2, P3, no,  StatusBlock, no,  12, commands::Identify},
  CommandShape{0x05, 0x05, "CmdStartCapture",            DataPhase::None, LengthRule::None,   0,      P2, no, no,  StatusBlock, no,  0,  commands::StartCapture},
  CommandShape{0x45, 0x06, "CmdGetCaptureStatus",        DataPhase::In,   LengthRule::Fixed,  5,      P2, no, no,  StatusBlock, no,  0,  commands::GetCaptureStatus},
  CommandShape{0x05, 0x07, "CmdAbortCapture",            DataPhase::None, LengthRule::None,   0,      P2, no, no,  StatusBlock, no,  0,  commands::AbortCapture},
  CommandShape{0x45, 0x08, "CmdAcceptSample",            DataPhase::In,   LengthRule::Fixed,  9,      P2, no, no,  StatusBlock, no,  7,  commands::AcceptSample},
  CommandShape{0x45, 0x10, "CmdCheckDuplicate",          DataPhase::In,   LengthRule::Fixed,  34,     P2, P3, no,  StatusBlock, no,  1,  commands::CheckDuplicate},
  CommandShape{0x05, 0x0F, "CmdDeleteTemplate",          DataPhase::None, LengthRule::None,   0,      P2, no, no,  StatusBlock, no,  0,  commands::DeleteTemplate},
  CommandShape{0x45, 0x0E, "CmdReadTemplates",           DataPhase::In,   LengthRule::Records, 0,      no, no, no,  StatusBlock, no,  0,  commands::ReadTemplates},
  CommandShape{0x86, 0x01, "CmdDownloadBegin",           DataPhase::Out,  LengthRule::Fixed,  8,      no, no, no,  StatusBlock, Rom, 0,  commands::DownloadBegin},
  CommandShape{0x86, 0x03, "CmdDownloadChunk",           DataPhase::Out,  LengthRule::Chunk,  kMaxChunkLength, no, no, U32, StatusBlock, Rom, 0, commands::DownloadChunk},
  CommandShape{0x46, 0x07, "CmdDownloadStatus",          DataPhase::In,   LengthRule::Fixed,  1,      no, no, no,  StatusBlock, Rom, 0,  commands::DownloadStatus},
  CommandShape{0x06, 0x06, "CmdPostUpdate",              DataPhase::None, LengthRule::None,   0,      no, no, no,  no,          Rom, 0,  commands::PostUpdate},
  CommandShape{0x05, 0x13, "CmdStartup",                 DataPhase::None, LengthRule::None,   0,      no, no, no,  StatusBlock, Rom, 0,  commands::Startup},
  CommandShape{0x45, 0x0D, "CmdGetDeviceInfo",           DataPhase::In,   LengthRule::Fixed,  2,      no, no, no,  StatusBlock, Rom, 0,  commands::GetDeviceInfo},
  CommandShape{0x05, 0x11, "CmdOp11",                    DataPhase::None, LengthRule::None,   0,      no, no, no,  StatusBlock, no,  0,  commands::Op11},
  CommandShape{0x05, 0x15, "CmdOp15",                    DataPhase::None, LengthRule::None,   0,      no, no, no,  StatusBlock, no,  0,  commands::Op15},
  CommandShape{0x05, 0x16, "CmdDisplayMode",             DataPhase::None, LengthRule::None,   0,      P2, no, no,  StatusBlock, no,  0,  commands::DisplayMode},
};
// clang-format on

}  // namespace

// Scans the rows in table order. The result points into the table, so callers must not free it,
// and must test for null before using it.
const CommandShape* FindCommand(std::uint8_t classByte, std::uint8_t opcode) {
  // Drops the top two bits, which carry the data direction: 0x85, 0x45 and 0x05 all become 0x05. A
  // block with wrong direction bits thus still finds its command, and the caller can compare its
  // class byte with the row's to tell that case from an unknown command.
  const std::uint8_t base = classByte & 0x3F;
  // The first match is the only one as long as no two rows share both masked class and opcode. A
  // new row must keep this: 0x45 with opcode 0x01 would be hidden behind 0x85 with 0x01, while
  // 0x86 with 0x01 is distinct because its base is 0x06.
  for (const CommandShape& shape : kCommands)
    if ((shape.classByte & 0x3F) == base && shape.opcode == opcode) return &shape;
  return nullptr;
}

std::span<const CommandShape> AllCommands() { return kCommands; }

std::uint16_t ExpectedLength(const CommandShape& shape, const BridgeState& state) {
  switch (shape.rule) {
    case LengthRule::None: return 0;
    case LengthRule::Fixed: return shape.length;
    case LengthRule::Commit: return state.HostBinding() ? kHostBoundCommitLength : shape.length;
    case LengthRule::Caller:
    case LengthRule::Chunk:
    case LengthRule::Records: return 0;
  }
  return 0;
}
}  // namespace ferrowyn::sim
