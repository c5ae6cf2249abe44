// Names and text of the bridge's violations.
#include "sim/BridgeLog.h"

#include <cstdio>

namespace ferrowyn::sim {

std::string CommandRecord::Name() const {
  char text[8];
  std::snprintf(text, sizeof text, "%02X/%02X", block.classByte, block.opcode);
  return text;
}

const char* ViolationName(ViolationKind kind) {
  switch (kind) {
    case ViolationKind::BlockLength: return "BlockLength";
    case ViolationKind::UnknownCommand: return "UnknownCommand";
    case ViolationKind::DirectionBits: return "DirectionBits";
    case ViolationKind::ReservedBytes: return "ReservedBytes";
    case ViolationKind::UnusedParameter: return "UnusedParameter";
    case ViolationKind::DataLength: return "DataLength";
    case ViolationKind::DataPhaseLength: return "DataPhaseLength";
    case ViolationKind::ReadLength: return "ReadLength";
    case ViolationKind::PhaseOrder: return "PhaseOrder";
    case ViolationKind::StrayRead: return "StrayRead";
    case ViolationKind::Interleaved: return "Interleaved";
    case ViolationKind::ParameterValue: return "ParameterValue";
    case ViolationKind::Endpoint: return "Endpoint";
    case ViolationKind::VendorRequest: return "VendorRequest";
    case ViolationKind::WhileSuspended: return "WhileSuspended";
    case ViolationKind::DeviceState: return "DeviceState";
    case ViolationKind::HostSlot: return "HostSlot";
    case ViolationKind::PipeReset: return "PipeReset";
    case ViolationKind::Unanswered: return "Unanswered";
    case ViolationKind::Unfinished: return "Unfinished";
  }
  return "Unknown";
}

// Keeps the order of the list and ends each entry with a newline, the last included: a ReadLength
// at transfer 7 begins "transfer 7: ReadLength: ". An empty list gives an empty string.
std::string FormatViolations(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& violation : violations) {
    text += "transfer " + std::to_string(violation.transfer) + ": " + ViolationName(violation.kind) + ": " +
            violation.detail + "\n";
  }
  return text;
}

}  // namespace ferrowyn::sim
