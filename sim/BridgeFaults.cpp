// The bridge's faults: arming (and refusing what cannot act where it is aimed), matching a
// fault to the transfer, exchange or request it falls on, and the report of the faults that
// never took effect.
#include <algorithm>

#include "sim/Bridge.h"
#include "sim/FaultText.h"

namespace ferrowyn::sim {
namespace {

bool OnReadBytes(FaultKind kind) {
  return kind == FaultKind::ShortRead || kind == FaultKind::EmptyRead || kind == FaultKind::Overrun ||
         kind == FaultKind::Corrupt;
}

// Why a command-aimed fault cannot act on that command and phase; null when it can.
const char* CommandRefusal(const Fault& fault) {
  const CommandShape* shape = FindCommand(fault.classByte, fault.opcode);
  if (shape == nullptr) return "no such command";
  const std::uint8_t direction = shape->phase == DataPhase::In ? kDirectionIn : shape->phase == DataPhase::Out ? kDirectionOut : 0;
  if (fault.classByte != ((shape->classByte & 0x3F) | direction)) return "the class byte does not fit the command";
  const bool inData = shape->phase == DataPhase::In;
  const bool anyData = shape->phase != DataPhase::None;
  switch (fault.kind) {
    case FaultKind::FailedStatus:
      if (!shape->statusBlock) return "the command has no status block";
      if (fault.phase != FaultPhase::Default && fault.phase != FaultPhase::Status) return "a status falls on the status phase";
      return nullptr;
    case FaultKind::MalformedConnect:
      return fault.opcode == 0x02 ? nullptr : "only the connect answer (45/02) can be malformed";
    case FaultKind::RejectSample:
      return fault.opcode == 0x08 ? nullptr : "only an accepted sample (45/08) can be rejected";
    case FaultKind::CaptureStatus:
      return fault.opcode == 0x06 ? nullptr : "only a capture-status poll (45/06) answers a capture status";
    default:
      break;
  }
  if (fault.phase == FaultPhase::Data && !anyData) return "the command has no data phase";
  if (fault.phase == FaultPhase::Status && !shape->statusBlock) return "the command has no status block";
  if (OnReadBytes(fault.kind)) {
    if (fault.phase == FaultPhase::Block) return "the command block is an OUT transfer";
    if (fault.phase == FaultPhase::Data && !inData) return "the data phase is an OUT transfer";
    if (fault.phase == FaultPhase::Default && !inData && !shape->statusBlock) return "the command has no IN transfer";
    if (fault.kind == FaultKind::Corrupt) {
      const bool onStatus = fault.phase == FaultPhase::Status || (fault.phase == FaultPhase::Default && !inData);
      if (onStatus && fault.offset >= status_block::kSize) return "the offset lies past the status block";
      if (!onStatus && shape->rule == LengthRule::Fixed && fault.offset >= shape->length)
        return "the offset lies past the data phase";
    }
  }
  return nullptr;
}

const char* VendorRefusal(const Fault& fault) {
  if (fault.request != kRequestDeviceInfo && fault.request != kRequestEraseFlash) return "no such vendor request";
  if (fault.phase != FaultPhase::Default) return "a vendor request has no phases";
  switch (fault.kind) {
    case FaultKind::FailedStatus: return "a vendor request has no status block";
    case FaultKind::MalformedConnect:
    case FaultKind::RejectSample:
    case FaultKind::CaptureStatus: return "the fault acts on a command, not a vendor request";
    default: break;
  }
  if (OnReadBytes(fault.kind) && fault.request == kRequestEraseFlash) return "the flash erase has no IN data stage";
  if (fault.kind == FaultKind::Corrupt && fault.offset >= 8) return "the offset lies past the information block";
  return nullptr;
}

}  // namespace

bool Bridge::Inject(const Fault& fault, std::string* why) {
  if (!CanAct(fault, why)) return false;
  std::lock_guard guard(lock_);
  faults_.push_back({.fault = fault});
  return true;
}

bool Bridge::CanAct(const Fault& fault, std::string* why) {
  const char* refusal = nullptr;
  if (fault.aim == AimKind::Command) refusal = CommandRefusal(fault);
  if (fault.aim == AimKind::Vendor) refusal = VendorRefusal(fault);
  if (fault.aim == AimKind::Transfer) {
    if (fault.transfer == 0) refusal = "transfers are numbered from 1";
    if (fault.kind == FaultKind::MalformedConnect || fault.kind == FaultKind::RejectSample ||
        fault.kind == FaultKind::CaptureStatus)
      refusal = "the fault acts on a command: aim it at one";
  }
  if (refusal != nullptr && why != nullptr) *why = DescribeFault(fault) + ": " + refusal;
  return refusal == nullptr;
}

void Bridge::ClearFaults() {
  std::lock_guard guard(lock_);
  faults_.clear();
  pending_.faults.clear();
}

std::size_t Bridge::UnfiredFaults() const { return UnfiredFaultReport().size(); }

std::vector<std::string> Bridge::UnfiredFaultReport() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> lines;
  for (const ArmedFault& armed : faults_) {
    if (armed.hits > armed.misses) continue;
    std::string line = DescribeFault(armed.fault);
    line += armed.hits == 0 ? ": never fired" : ": " + armed.missed;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Faults are matched on their description's identity: the copy a phase carries and the
// armed one compare equal field by field.
void Bridge::Missed(const Fault& fault, const char* why) {
  for (ArmedFault& armed : faults_) {
    const Fault& f = armed.fault;
    if (f.kind == fault.kind && f.aim == fault.aim && f.transfer == fault.transfer && f.classByte == fault.classByte &&
        f.opcode == fault.opcode && f.request == fault.request && f.value == fault.value &&
        f.occurrence == fault.occurrence && armed.misses < armed.hits) {
      ++armed.misses;
      armed.missed = why;
      return;
    }
  }
}

std::vector<Fault> Bridge::TransferFaults(std::uint64_t number) {
  std::vector<Fault> hits;
  for (ArmedFault& armed : faults_) {
    if (armed.fault.aim != AimKind::Transfer || armed.fired || armed.fault.transfer != number) continue;
    armed.fired = true;
    ++armed.hits;
    hits.push_back(armed.fault);
  }
  return hits;
}

bool Bridge::Matches(ArmedFault& armed) {
  ++armed.seen;
  const std::uint32_t nth = armed.fault.occurrence;
  if (nth == 0 || armed.seen == nth) {
    armed.fired = true;
    ++armed.hits;
    return true;
  }
  return false;
}

std::vector<Fault> Bridge::CommandFaults(std::uint8_t classByte, std::uint8_t opcode) {
  std::vector<Fault> hits;
  for (ArmedFault& armed : faults_) {
    const Fault& f = armed.fault;
    if (f.aim != AimKind::Command || f.classByte != classByte || f.opcode != opcode) continue;
    if ((f.occurrence != 0 && armed.fired) || !Matches(armed)) continue;
    hits.push_back(f);
  }
  return hits;
}

std::vector<Fault> Bridge::PhaseFaults(FaultPhase phase) {
  std::vector<Fault> hits;
  auto& faults = pending_.faults;
  for (auto it = faults.begin(); it != faults.end();) {
    if (it->phase == phase) {
      hits.push_back(*it);
      it = faults.erase(it);
    } else {
      ++it;
    }
  }
  return hits;
}

std::vector<Fault> Bridge::VendorFaults(const usb::SetupPacket& setup) {
  std::vector<Fault> hits;
  for (ArmedFault& armed : faults_) {
    const Fault& f = armed.fault;
    if (f.aim != AimKind::Vendor || f.request != setup.request || (f.value && *f.value != setup.value)) continue;
    if ((f.occurrence != 0 && armed.fired) || !Matches(armed)) continue;
    hits.push_back(f);
  }
  return hits;
}

bool Bridge::StatusFaultAhead(std::size_t transfers) const {
  return std::any_of(faults_.begin(), faults_.end(), [&](const ArmedFault& armed) {
    const Fault& f = armed.fault;
    return f.aim == AimKind::Transfer && !armed.fired && f.kind == FaultKind::FailedStatus &&
           f.transfer > transferCount_ && f.transfer <= transferCount_ + transfers;
  });
}

void Bridge::MarkRemoved(After& after) {
  if (!removed_) after.removal = true;
  removed_ = true;
  removedSignal_.notify_all();
}

bool Bridge::Failing(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status, After& after) {
  for (const Fault& fault : hits)
    if (fault.kind == FaultKind::Removal) MarkRemoved(after);
  if (removed_) {
    status = STATUS_DEVICE_NOT_CONNECTED;
    return true;
  }
  for (const Fault& fault : hits) {
    if (fault.kind == FaultKind::Timeout) {
      after.unanswered = true;
      status = STATUS_IO_TIMEOUT;
      return true;
    }
  }
  for (const Fault& fault : hits) {
    if (fault.kind != FaultKind::Stall) continue;
    if (endpoint == usb_.bulkOut) outHalted_ = true;
    if (endpoint == usb_.bulkIn) inHalted_ = true;
    status = STATUS_UNSUCCESSFUL;
    return true;
  }
  return false;
}

bool Bridge::Unavailable(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status, After& after) {
  if (Failing(hits, endpoint, status, after)) return true;
  if (device_.activity.suspended) {
    Violate(ViolationKind::WhileSuspended, "transfer while the device is suspended");
    status = STATUS_INVALID_DEVICE_STATE;
    return true;
  }
  return false;
}

void Bridge::MissOnOut(const std::vector<Fault>& hits) {
  for (const Fault& fault : hits)
    if (OnReadBytes(fault.kind)) Missed(fault, "fell on an OUT transfer");
}

void Bridge::Hold(const std::vector<Fault>& hits, After& after) {
  for (const Fault& fault : hits)
    if (fault.kind == FaultKind::Delay) after.delayMs = std::max(after.delayMs, fault.delayMs);
}

// A failed status byte that hit a transfer before the status read waits for that read.
void Bridge::DeferStatusFaults(const std::vector<Fault>& hits) {
  for (Fault fault : hits) {
    if (fault.kind != FaultKind::FailedStatus) continue;
    if (pending_.stage == Stage::Idle) {
      Missed(fault, "no status block followed");
      continue;
    }
    fault.phase = FaultPhase::Status;
    pending_.faults.push_back(fault);
  }
}

}  // namespace ferrowyn::sim
