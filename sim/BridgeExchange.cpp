// The bulk side of the simulated bridge: the exchange state machine and its framing checks.
//
// An exchange moves Idle -> (AwaitOut | InData)? -> Status -> Idle. A command block starts
// it; its data phase is the one the block declares (direction bits and length), so the
// bridge stays in step with the host even when the block breaks the command's framing
// (then the command is not carried out: status "bad length" or "unknown command").
// Commands with OUT data run when the data has arrived, the others at once; their IN data
// and status wait for the host's reads. An exchange that a failed status will end runs on
// a copy of the device, so the device stays as it was.
#include <algorithm>
#include <cstdio>

#include "sim/Bridge.h"
#include "sim/commands/Commands.h"

namespace ferrowyn::sim {
namespace {

std::string Hex2(std::uint8_t classByte, std::uint8_t opcode) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X/%02X", classByte, opcode);
  return text;
}

std::string Endpoint(std::uint8_t endpoint) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", endpoint);
  return text;
}

bool OnReadBytes(FaultKind kind) {
  return kind == FaultKind::ShortRead || kind == FaultKind::EmptyRead || kind == FaultKind::Overrun ||
         kind == FaultKind::Corrupt;
}

bool OnDevice(FaultKind kind) {
  return kind == FaultKind::MalformedConnect || kind == FaultKind::RejectSample || kind == FaultKind::CaptureStatus;
}

// The phase of an exchange a command-aimed fault falls on.
FaultPhase Resolve(const Fault& fault, bool inData, bool anyData) {
  if (fault.kind == FaultKind::FailedStatus) return FaultPhase::Status;
  FaultPhase phase = fault.phase;
  if (phase == FaultPhase::Default)
    phase = OnReadBytes(fault.kind) ? (inData ? FaultPhase::Data : FaultPhase::Status) : FaultPhase::Block;
  if (phase == FaultPhase::Data && !anyData) phase = FaultPhase::Status;
  return phase;
}

constexpr std::uint8_t kOverrunFill = 0xBB;

}  // namespace

// ---- Transfers ----

NTSTATUS Bridge::OnTheBus(const std::vector<Fault>& hits, std::vector<std::uint8_t>& bytes, std::size_t room) {
  NTSTATUS result = STATUS_SUCCESS;
  for (const Fault& fault : hits) {
    if (fault.kind == FaultKind::EmptyRead) bytes.clear();
    if (fault.kind == FaultKind::ShortRead && bytes.size() > fault.length) bytes.resize(fault.length);
  }
  for (const Fault& fault : hits) {
    if (fault.kind != FaultKind::Overrun) continue;
    bytes.resize(bytes.size() + fault.length, kOverrunFill);
    if (bytes.size() > room) result = STATUS_DATA_OVERRUN;
  }
  bytes.resize(std::min(bytes.size(), room));
  for (const Fault& fault : hits) {
    if (fault.kind != FaultKind::Corrupt) continue;
    if (fault.offset < bytes.size()) bytes[fault.offset] = fault.byte;
    else Missed(fault, "its offset lies past what the read delivered");
  }
  return result;
}

usb::TransferResult Bridge::Write(std::uint8_t endpoint, std::span<const std::uint8_t> data, ULONG timeoutMs,
                                  After& after) {
  Transfer transfer{.number = ++transferCount_, .kind = TransferKind::BulkOut, .endpoint = endpoint,
                    .requested = static_cast<ULONG>(data.size()), .timeoutMs = timeoutMs};
  std::vector<Fault> hits = TransferFaults(transfer.number);
  Hold(hits, after);
  if (endpoint != usb_.bulkOut) return Unserved(std::move(transfer), hits, STATUS_UNSUCCESSFUL, after);
  CheckReset(endpoint);
  // A 12-byte OUT is OUT data only when the exchange waits for exactly 12 bytes.
  const bool isBlock = data.size() == command_block::kSize;
  if (pending_.stage == Stage::AwaitOut && !(isBlock && pending_.exchange.block.length != data.size()))
    return WriteData(std::move(transfer), data, std::move(hits), after);
  if (isBlock) return WriteBlock(std::move(transfer), data.first<command_block::kSize>(), std::move(hits), after);
  return WriteStray(std::move(transfer), data, hits, after);
}

usb::TransferResult Bridge::WriteBlock(Transfer transfer, std::span<const std::uint8_t, command_block::kSize> data,
                                       std::vector<Fault> hits, After& after) {
  transfer.phase = Phase::Block;
  const CommandBlock block = DecodeCommandBlock(data);
  // Command-aimed faults on the block act now; those on later phases wait for the exchange.
  std::vector<Fault> later;
  for (Fault fault : CommandFaults(block.classByte, block.opcode)) {
    fault.phase = Resolve(fault, block.InData() && block.length > 0, block.length > 0);
    (fault.phase == FaultPhase::Block && !OnDevice(fault.kind) ? hits : later).push_back(fault);
  }
  Hold(hits, after);
  MissOnOut(hits);
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, transfer.endpoint, status, after)) return Finish(std::move(transfer), status);
  if (outHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);

  if (pending_.stage != Stage::Idle) {
    Violate(ViolationKind::Interleaved, Hex2(block.classByte, block.opcode) + " while " +
                                            commands_[pending_.record].Name() + " has a phase outstanding");
    Abandon();
  }
  const bool doomed = std::any_of(hits.begin(), hits.end(), [](const Fault& f) { return f.kind == FaultKind::FailedStatus; }) ||
                      std::any_of(later.begin(), later.end(), [](const Fault& f) { return f.kind == FaultKind::FailedStatus; });
  StartExchange(data, std::move(later), doomed);
  DeferStatusFaults(hits);
  transfer.data.assign(data.begin(), data.end());
  return Finish(std::move(transfer), STATUS_SUCCESS);
}

usb::TransferResult Bridge::WriteData(Transfer transfer, std::span<const std::uint8_t> data, std::vector<Fault> hits,
                                      After& after) {
  transfer.phase = Phase::DataOut;
  const std::vector<Fault> phaseHits = PhaseFaults(FaultPhase::Data);
  hits.insert(hits.end(), phaseHits.begin(), phaseHits.end());
  Hold(hits, after);
  MissOnOut(hits);
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, transfer.endpoint, status, after)) return Finish(std::move(transfer), status);
  if (outHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);

  if (std::any_of(hits.begin(), hits.end(), [](const Fault& f) { return f.kind == FaultKind::FailedStatus; }))
    pending_.doomed = true;
  DeferStatusFaults(hits);
  CommandRecord& record = commands_[pending_.record];
  const std::uint16_t declared = pending_.exchange.block.length;
  if (data.size() != declared) {
    Violate(ViolationKind::DataPhaseLength, record.Name() + " declared " + std::to_string(declared) +
                                                " OUT bytes, got " + std::to_string(data.size()));
    pending_.runHandler = false;
    pending_.exchange.Refuse(device_status::kBadLength);
  }
  pending_.exchange.dataOut.assign(data.begin(), data.end());
  record.dataOut = pending_.exchange.dataOut;
  transfer.data.assign(data.begin(), data.end());
  Execute();
  return Finish(std::move(transfer), STATUS_SUCCESS);
}

// An OUT that is neither a block nor expected data: the endpoint stalls until reset.
usb::TransferResult Bridge::WriteStray(Transfer transfer, std::span<const std::uint8_t> data,
                                       const std::vector<Fault>& hits, After& after) {
  transfer.phase = Phase::Stray;
  MissOnOut(hits);
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, transfer.endpoint, status, after)) return Finish(std::move(transfer), status);
  if (outHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
  if (pending_.stage == Stage::Idle) {
    Violate(ViolationKind::BlockLength, "command block of " + std::to_string(data.size()) + " bytes");
  } else {
    Violate(ViolationKind::Interleaved,
            "OUT transfer while " + commands_[pending_.record].Name() + " has a phase outstanding");
    Abandon();
  }
  outHalted_ = true;
  return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
}

usb::TransferResult Bridge::Read(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs, After& after) {
  Transfer transfer{.number = ++transferCount_, .kind = TransferKind::BulkIn, .endpoint = endpoint,
                    .requested = static_cast<ULONG>(data.size()), .timeoutMs = timeoutMs};
  std::vector<Fault> hits = TransferFaults(transfer.number);
  if (endpoint != usb_.bulkIn) return Unserved(std::move(transfer), hits, STATUS_IO_TIMEOUT, after);
  CheckReset(endpoint);

  const bool inData = pending_.stage == Stage::InData;
  transfer.phase = inData ? Phase::DataIn : pending_.stage == Stage::Status ? Phase::Status : Phase::Stray;
  if (transfer.phase != Phase::Stray) {
    const std::vector<Fault> phaseHits = PhaseFaults(inData ? FaultPhase::Data : FaultPhase::Status);
    hits.insert(hits.end(), phaseHits.begin(), phaseHits.end());
  }
  Hold(hits, after);
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, transfer.endpoint, status, after)) return Finish(std::move(transfer), status);
  if (inHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);

  // Nothing to send: the host's read waits for its time-out.
  if (transfer.phase == Phase::Stray) {
    if (pending_.stage == Stage::Idle) {
      Violate(ViolationKind::StrayRead, "IN read with no exchange pending");
    } else {
      Violate(ViolationKind::PhaseOrder, "IN read while " + commands_[pending_.record].Name() + " awaits OUT data");
    }
    for (const Fault& fault : hits) Missed(fault, "fell on a read that nothing answers");
    return Unanswered(std::move(transfer), after);
  }

  CommandRecord& record = commands_[pending_.record];
  std::vector<std::uint8_t> source;
  if (inData) {
    DeferStatusFaults(hits);
    const std::uint16_t declared = pending_.exchange.block.length;
    if (data.size() != declared)
      Violate(ViolationKind::ReadLength, record.Name() + " declared " + std::to_string(declared) +
                                             " IN bytes, the read asks " + std::to_string(data.size()));
    source = pending_.exchange.dataIn;
  } else {
    for (const Fault& fault : hits) {
      if (fault.kind != FaultKind::FailedStatus) continue;
      const auto replaced = EncodeStatusBlock(fault.statusByte, fault.detail);
      pending_.status.assign(replaced.begin(), replaced.end());
    }
    if (data.size() != status_block::kSize)
      Violate(ViolationKind::ReadLength, record.Name() + " status read asks " + std::to_string(data.size()));
    source = pending_.status;
  }

  const NTSTATUS result = OnTheBus(hits, source, data.size());
  std::copy(source.begin(), source.end(), data.begin());
  transfer.data = source;
  if (inData) {
    record.dataIn = transfer.data;
    pending_.stage = pending_.shape == nullptr || pending_.shape->statusBlock ? Stage::Status : Stage::Idle;
  } else {
    record.status = transfer.data;
    record.complete = true;
    pending_ = {};
  }
  return Finish(std::move(transfer), result);
}

usb::TransferResult Bridge::Unserved(Transfer transfer, const std::vector<Fault>& hits, NTSTATUS failure,
                                     After& after) {
  NTSTATUS status = STATUS_SUCCESS;
  if (Failing(hits, transfer.endpoint, status, after)) return Finish(std::move(transfer), status);
  Violate(ViolationKind::Endpoint, "transfer on endpoint " + Endpoint(transfer.endpoint) + ", which the bridge does not serve");
  if (failure == STATUS_IO_TIMEOUT) return Unanswered(std::move(transfer), after);
  return Finish(std::move(transfer), failure);
}

usb::TransferResult Bridge::Unanswered(Transfer transfer, After& after) {
  if (transfer.timeoutMs == usb::kNoTimeout)
    Violate(ViolationKind::Unanswered, "a transfer without a time-out that nothing answers hangs");
  after.unanswered = true;
  return Finish(std::move(transfer), STATUS_IO_TIMEOUT);
}

void Bridge::CheckReset(std::uint8_t endpoint) {
  if (!resetOwed_) return;
  Violate(ViolationKind::PipeReset, "transfer on " + Endpoint(endpoint) + " before the reset of " +
                                        Endpoint(*resetOwed_) + " after its failed transfer");
  resetOwed_.reset();
}

NTSTATUS Bridge::ResetPipe(std::uint8_t endpoint) {
  std::lock_guard guard(lock_);
  transfers_.push_back({.kind = TransferKind::Reset, .phase = Phase::Reset, .endpoint = endpoint});
  if (removed_) {
    transfers_.back().status = STATUS_DEVICE_NOT_CONNECTED;
    return STATUS_DEVICE_NOT_CONNECTED;
  }
  if (resetOwed_ && *resetOwed_ != endpoint)
    Violate(ViolationKind::PipeReset, "reset of " + Endpoint(endpoint) + " after a failed transfer on " +
                                          Endpoint(*resetOwed_));
  resetOwed_.reset();
  if (endpoint == usb_.bulkOut) outHalted_ = false;
  if (endpoint == usb_.bulkIn) inHalted_ = false;
  if (endpoint == usb_.bulkOut || endpoint == usb_.bulkIn) Abandon();
  return STATUS_SUCCESS;
}

// ---- Exchanges ----

bool Bridge::Framed(const CommandShape* shape, const CommandBlock& block) {
  const std::string name = Hex2(block.classByte, block.opcode);
  bool framed = true;
  auto breach = [&](ViolationKind kind, const std::string& detail) {
    Violate(kind, name + ": " + detail);
    framed = false;
  };
  if (shape == nullptr) {
    breach(ViolationKind::UnknownCommand, "no such command");
    return false;
  }
  const std::uint8_t direction = shape->phase == DataPhase::In ? kDirectionIn : shape->phase == DataPhase::Out ? kDirectionOut : 0;
  if (block.classByte != ((shape->classByte & 0x3F) | direction))
    breach(ViolationKind::DirectionBits, std::string("direction bits do not fit ") + shape->name);
  if (block.reserved != 0) breach(ViolationKind::ReservedBytes, "bytes 4 and 5 are not zero");
  if (!shape->usesP2 && block.p2 != 0) breach(ViolationKind::UnusedParameter, "parameter byte 2 set");
  if (!shape->usesP3 && block.p3 != 0) breach(ViolationKind::UnusedParameter, "parameter byte 3 set");
  if (!shape->usesParameter && block.parameter != 0) breach(ViolationKind::UnusedParameter, "u32 parameter set");
  bool lengthOk = true;
  switch (shape->rule) {
    case LengthRule::None: lengthOk = block.length == 0; break;
    case LengthRule::Fixed:
    case LengthRule::Commit: lengthOk = block.length == ExpectedLength(*shape, device_.state); break;
    case LengthRule::Caller: lengthOk = block.length > 0; break;
    case LengthRule::Chunk: lengthOk = block.length > 0 && block.length <= shape->length; break;
    case LengthRule::Records: lengthOk = block.length > 0 && block.length % device_.state.RecordSize() == 0; break;
  }
  if (!lengthOk) breach(ViolationKind::DataLength, "data length " + std::to_string(block.length));
  return framed;
}

void Bridge::StartExchange(std::span<const std::uint8_t, command_block::kSize> bytes, std::vector<Fault> faults,
                           bool doomed) {
  pending_ = {};
  pending_.doomed = doomed;
  for (Fault& fault : faults) (OnDevice(fault.kind) ? pending_.deviceFaults : pending_.faults).push_back(fault);
  Exchange& exchange = pending_.exchange;
  const CommandBlock block = DecodeCommandBlock(bytes);
  exchange.block = block;
  pending_.record = commands_.size();
  commands_.push_back({.block = block});

  const CommandShape* shape = FindCommand(block.classByte, block.opcode);
  pending_.shape = shape;
  // The two halves of an authenticated identification belong together.
  if (device_.secure.IdentifyNoncePending() && block.opcode != 0x0C)
    Violate(ViolationKind::Interleaved,
            Hex2(block.classByte, block.opcode) + " between the two halves of an authenticated identification");
  const bool framed = Framed(shape, block);
  pending_.runHandler = framed;
  if (!framed) {
    exchange.Refuse(shape == nullptr ? device_status::kUnknownCommand : device_status::kBadLength);
  } else if (device_.state.romMode && !shape->inRomMode) {
    pending_.runHandler = false;
    exchange.Refuse(device_status::kRomMode);
  }

  // The data phase the block declares; OUT data runs the command once it has arrived.
  if (block.OutData() && block.length > 0) {
    pending_.stage = Stage::AwaitOut;
    return;
  }
  Execute();
}

void Bridge::Execute() {
  Exchange& exchange = pending_.exchange;
  const CommandShape* shape = pending_.shape;
  const bool inData = exchange.block.InData() && !exchange.block.OutData() && exchange.block.length > 0;
  const bool statusBlock = shape == nullptr || shape->statusBlock;
  if (pending_.runHandler) {
    // The transfers still to come: a failed status aimed at one of them ends this exchange too.
    const std::size_t ahead = (inData ? 1 : 0) + (statusBlock ? 1 : 0);
    std::optional<DeviceSnapshot> before;
    if (pending_.doomed || StatusFaultAhead(ahead)) before = device_.Save();
    const std::uint32_t postUpdates = device_.activity.postUpdates;
    if (!ReplaceHandler(pending_.deviceFaults)) shape->handler(device_, exchange);
    ApplyDeviceFaults(pending_.deviceFaults);
    // The post-update command reboots the device into its (new) firmware.
    if (device_.activity.postUpdates != postUpdates) device_.Boot();
    const std::string name = commands_[pending_.record].Name();
    if (exchange.parameterViolation != nullptr)
      Violate(ViolationKind::ParameterValue, name + ": " + exchange.parameterViolation);
    if (exchange.stateViolation != nullptr) Violate(ViolationKind::DeviceState, name + ": " + exchange.stateViolation);
    if (exchange.hostSlotViolation != nullptr) Violate(ViolationKind::HostSlot, name + ": " + exchange.hostSlotViolation);
    if (exchange.readLengthViolation != nullptr)
      Violate(ViolationKind::ReadLength, name + ": " + exchange.readLengthViolation);
    if (before) device_.Restore(*before);
  } else {
    for (const Fault& fault : pending_.deviceFaults) Missed(fault, "the device refused the command first");
  }
  if (exchange.refused) {
    exchange.dataIn.clear();
    if (inData && shape != nullptr && shape->VerdictInData()) {
      exchange.dataIn.assign(exchange.block.length, 0);
      exchange.dataIn[0] = shape->refusalVerdict;
    }
  }
  if (!inData) exchange.dataIn.clear();
  if (exchange.dataIn.size() > exchange.block.length) exchange.dataIn.resize(exchange.block.length);

  if (statusBlock) {
    const auto status = EncodeStatusBlock(exchange.status, exchange.detail);
    pending_.status.assign(status.begin(), status.end());
  }
  if (inData) {
    pending_.stage = Stage::InData;
  } else if (statusBlock) {
    pending_.stage = Stage::Status;
  } else {
    commands_[pending_.record].complete = true;
    pending_ = {};
  }
}

// A scripted sensor answers instead of the command's own handler; true when one did.
bool Bridge::ReplaceHandler(const std::vector<Fault>& faults) {
  Exchange& exchange = pending_.exchange;
  for (const Fault& fault : faults) {
    if (fault.kind == FaultKind::RejectSample) {
      if (commands::RejectSample(device_, exchange, fault.statusByte)) return true;
      Missed(fault, "no sample was waiting");
    }
    if (fault.kind == FaultKind::CaptureStatus) {
      if (commands::ScriptCaptureStatus(device_, exchange, fault.statusByte)) return true;
      Missed(fault, "no capture was armed");
    }
  }
  return false;
}

// The faults that change the device's answer after it was made.
void Bridge::ApplyDeviceFaults(const std::vector<Fault>& faults) {
  for (const Fault& fault : faults) {
    if (fault.kind != FaultKind::MalformedConnect) continue;
    if (!commands::MalformConnectResponse(pending_.exchange, fault.defect == ConnectDefect::ClaimLength))
      Missed(fault, "no connect answer was sent");
  }
}

void Bridge::Abandon() { pending_ = {}; }

}  // namespace ferrowyn::sim
