// Faults as text.
#include "sim/FaultText.h"

#include <cstdio>

namespace ferrowyn::sim {
namespace {

std::string Kind(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::ShortRead: return "short:" + std::to_string(fault.length);
    case FaultKind::EmptyRead: return "empty";
    case FaultKind::Overrun: return "overrun:" + std::to_string(fault.length);
    case FaultKind::Corrupt: return "corrupt:" + std::to_string(fault.offset) + ":" + std::to_string(fault.byte);
    case FaultKind::FailedStatus: return "status:" + std::to_string(fault.statusByte) + ":" + std::to_string(fault.detail);
    case FaultKind::Stall: return "stall";
    case FaultKind::Timeout: return "timeout";
    case FaultKind::Delay: return "delay:" + std::to_string(fault.delayMs);
    case FaultKind::Removal: return "remove";
    case FaultKind::MalformedConnect:
      return fault.defect == ConnectDefect::ClaimLength ? "malformed:length" : "malformed:certificate";
    case FaultKind::RejectSample: return "reject:" + std::to_string(fault.statusByte);
    case FaultKind::CaptureStatus: return "capture:" + std::to_string(fault.statusByte);
  }
  return "unknown";
}

std::string Occurrence(std::uint32_t occurrence) {
  return occurrence == 0 ? "#every" : occurrence == 1 ? "" : "#" + std::to_string(occurrence);
}

}  // namespace

std::string DescribeFault(const Fault& fault) {
  std::string text = Kind(fault) + "@";
  char aim[32];
  switch (fault.aim) {
    case AimKind::Transfer:
      return text + "transfer:" + std::to_string(fault.transfer);
    case AimKind::Vendor:
      text += "vendor:" + std::to_string(fault.request);
      if (fault.value) text += ":" + std::to_string(*fault.value);
      return text + Occurrence(fault.occurrence);
    case AimKind::Command:
      std::snprintf(aim, sizeof aim, "%02X/%02X", fault.classByte, fault.opcode);
      text += aim + Occurrence(fault.occurrence);
      switch (fault.phase) {
        case FaultPhase::Default: break;
        case FaultPhase::Block: text += ".block"; break;
        case FaultPhase::Data: text += ".data"; break;
        case FaultPhase::Status: text += ".status"; break;
      }
      return text;
  }
  return text;
}

}  // namespace ferrowyn::sim
