// The bulk side of the simulated bridge: the exchange state machine, its framing checks,
// fault injection and the transfer log. Vendor requests are in VendorRequests.cpp.
//
// An exchange moves Idle -> (AwaitOut | InData)? -> Status -> Idle. A command block starts
// it; its data phase is the one the block declares (direction bits and length), so the
// bridge stays in step with the host even when the block breaks the command's framing
// (then the command is not carried out: status "bad length" or "unknown command").
// Commands with OUT data run when the data has arrived, the others at once; their IN data
// and status wait for the host's reads.
#include "sim/Bridge.h"

#include <algorithm>
#include <cstdio>

#include "sim/Templates.h"

namespace ferrowyn::sim {
namespace {

// Upper-case hex, two digits a byte: 0x45 and 0x0D give "45/0D". Five characters and the
// terminator fit the 8-byte buffer.
std::string Hex2(std::uint8_t classByte, std::uint8_t opcode) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X/%02X", classByte, opcode);
  return text;
}

bool IsReadFault(FaultKind kind) { return kind == FaultKind::ShortRead || kind == FaultKind::EmptyRead; }

// The phase of an exchange a command-aimed fault falls on.
FaultPhase Resolve(const Fault& fault, bool inData, bool anyData) {
  // A failed status can only be shown in the status block, so whatever phase the fault names is
  // overridden.
  if (fault.kind == FaultKind::FailedStatus) return FaultPhase::Status;
  FaultPhase phase = fault.phase;
  // With no phase given, a read fault needs an IN transfer to shorten: the data read if there is
  // one, else the status read. Other kinds hit the block itself.
  if (phase == FaultPhase::Default) phase = IsReadFault(fault.kind) ? (inData ? FaultPhase::Data : FaultPhase::Status)
                                                                     : FaultPhase::Block;
  // A fault aimed at the data phase of a command without data would wait for a transfer that does
  // not come, so it moves to the status read.
  if (phase == FaultPhase::Data && !anyData) phase = FaultPhase::Status;
  return phase;
}

// The number of bytes an IN transfer may deliver under the read faults that hit it.
std::size_t ReadLimit(const std::vector<Fault>& hits, std::size_t bytes) {
  // The result does not depend on the order of the faults, as each step can only lower the limit.
  // For 64 bytes, a short read of 10 gives 10; with an empty read as well, 0.
  for (const Fault& fault : hits) {
    if (fault.kind == FaultKind::EmptyRead) bytes = 0;
    if (fault.kind == FaultKind::ShortRead) bytes = std::min<std::size_t>(bytes, fault.length);
  }
  return bytes;
}

}  // namespace

std::string CommandRecord::Name() const { return Hex2(block.classByte, block.opcode); }

Bridge::Bridge() : Bridge(BridgeConfig{}) {}

Bridge::Bridge(BridgeState state) : Bridge(BridgeConfig{.state = std::move(state)}) {}

// Only the usb and model members are moved from here; config.state is still whole when the body
// moves it.
Bridge::Bridge(BridgeConfig config) : usb_(std::move(config.usb)), model_(std::move(config.model)) {
  device_.state = std::move(config.state);
  // Keeps one slot entry per unit of capacity, whatever number the caller supplied; UpdateState
  // restores the same rule after a change.
  device_.state.slots.resize(device_.state.capacity);
  device_.behaviour = config.behaviour;
  // Init reads the seed from the state set above and model_ from the initialiser list, so both
  // must be in place first. The boot follows once the credentials exist.
  device_.secure.Init(device_.state.secureSeed, model_);
  device_.Boot();
}

usb::DeviceDescriptor Bridge::Descriptor() {
  std::lock_guard guard(lock_);
  const BridgeState& state = device_.state;
  return {state.vendorId, state.productId, state.revision, state.traits, usb_.hasInterface0, usb_.pipes};
}

// ---- Faults ----

void Bridge::Inject(const Fault& fault) {
  std::lock_guard guard(lock_);
  // The entry starts unseen and unfired. It stays in the list after firing, since UnfiredFaults
  // counts over the whole list.
  faults_.push_back({fault});
}

void Bridge::ClearFaults() {
  std::lock_guard guard(lock_);
  faults_.clear();
  // Faults already matched to the exchange in progress are copies held in pending_, so clearing
  // faults_ alone would still let them strike. Pipe halts and a removal that have already happened
  // remain.
  pending_.faults.clear();
}

// A command fault counts as fired once its block has matched, even if the exchange is abandoned
// before the phase it waits for. One that hits every occurrence counts as fired after its first
// match.
std::size_t Bridge::UnfiredFaults() const {
  std::lock_guard guard(lock_);
  return static_cast<std::size_t>(
      std::count_if(faults_.begin(), faults_.end(), [](const ArmedFault& armed) { return !armed.fired; }));
}

void Bridge::Remove() {
  std::lock_guard guard(lock_);
  removed_ = true;
}

bool Bridge::Removed() const {
  std::lock_guard guard(lock_);
  return removed_;
}

// Each hit is used up at once, because a transfer number occurs once. Numbers of bulk transfers
// start at 1, and pipe resets take none.
std::vector<Fault> Bridge::TransferFaults(std::uint64_t number) {
  std::vector<Fault> hits;
  for (ArmedFault& armed : faults_) {
    if (armed.fault.aim != AimKind::Transfer || armed.fired || armed.fault.transfer != number) continue;
    armed.fired = true;
    hits.push_back(armed.fault);
  }
  return hits;
}

bool Bridge::Matches(ArmedFault& armed) {
  // Counted before the comparison, so occurrences start at 1: with occurrence 2 the first match
  // leaves seen at 1 and passes, the second makes it 2 and fires. Occurrence 0 fires on each
  // match.
  ++armed.seen;
  const std::uint32_t nth = armed.fault.occurrence;
  if (nth == 0 || armed.seen == nth) {
    armed.fired = true;
    return true;
  }
  return false;
}

// Call this once per command block, as each call advances the occurrence counters. A block that
// then fails, for instance on a halted pipe, has still been counted.
std::vector<Fault> Bridge::CommandFaults(std::uint8_t classByte, std::uint8_t opcode) {
  std::vector<Fault> hits;
  for (ArmedFault& armed : faults_) {
    const Fault& f = armed.fault;
    if (f.aim != AimKind::Command || f.classByte != classByte || f.opcode != opcode) continue;
    // The spent test comes first so that Matches, which changes the counter, is not run for a
    // numbered fault that has already fired.
    if ((f.occurrence != 0 && armed.fired) || !Matches(armed)) continue;
    hits.push_back(f);
  }
  return hits;
}

// Hits are taken out of the pending exchange, so a phase fault strikes one transfer. After a
// time-out on the status read the stage is unchanged, and a second read gets the status.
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

// Precedence is removal, then time-out, then stall, regardless of the order in which the faults
// were injected. Kinds that merely alter the data or status do not fail the transfer here.
bool Bridge::Failing(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status) {
  for (const Fault& fault : hits)
    if (fault.kind == FaultKind::Removal) removed_ = true;
  // Tested outside the loop because the removal may date from an earlier transfer or from
  // Remove(); it then fails this one without any fault.
  if (removed_) {
    status = STATUS_DEVICE_NOT_CONNECTED;
    return true;
  }
  for (const Fault& fault : hits) {
    if (fault.kind == FaultKind::Timeout) {
      status = STATUS_IO_TIMEOUT;
      return true;
    }
  }
  for (const Fault& fault : hits) {
    if (fault.kind != FaultKind::Stall) continue;
    // The halt outlives this transfer: later ones on the pipe fail until ResetPipe clears it. A
    // time-out leaves the pipe usable.
    if (endpoint == usb_.bulkOut) outHalted_ = true;
    if (endpoint == usb_.bulkIn) inHalted_ = true;
    status = STATUS_UNSUCCESSFUL;
    return true;
  }
  return false;
}

// A failed status byte that hit a transfer before the status read waits for that read.
void Bridge::DeferStatusFaults(const std::vector<Fault>& hits) {
  // Without an exchange there is no status read to wait for, and the fault is dropped. Callers
  // therefore run this while the exchange is under way: after StartExchange, but before Execute or
  // a read can end it.
  if (pending_.stage == Stage::Idle) return;
  for (Fault fault : hits) {
    if (fault.kind != FaultKind::FailedStatus) continue;
    fault.phase = FaultPhase::Status;
    pending_.faults.push_back(fault);
  }
}

// ---- Transfers ----

usb::TransferResult Bridge::Finish(Transfer transfer, NTSTATUS status) {
  transfer.status = status;
  // Taken before the move below empties the transfer. A failed transfer has no data filled in, so
  // it reports 0 bytes.
  const ULONG bytes = static_cast<ULONG>(transfer.data.size());
  transfers_.push_back(std::move(transfer));
  return {status, bytes};
}

void Bridge::Violate(ViolationKind kind, std::string detail) {
  // The breach is stamped with the current transfer count, which bulk transfers raise on entry, so
  // it points at the transfer being handled.
  violations_.push_back({transferCount_, kind, std::move(detail)});
}

bool Bridge::Unavailable(const std::vector<Fault>& hits, std::uint8_t endpoint, NTSTATUS& status) {
  // Removal and injected faults come before the suspend check, so a removed device reports itself
  // as not connected even when suspended, and no violation is logged for it.
  if (Failing(hits, endpoint, status)) return true;
  if (device_.activity.suspended) {
    Violate(ViolationKind::WhileSuspended, "transfer while the device is suspended");
    status = STATUS_INVALID_DEVICE_STATE;
    return true;
  }
  return false;
}

// Injected faults apply to a wrong endpoint too and hide the violation. The failure code is the
// caller's: a write is unsuccessful, a read times out.
usb::TransferResult Bridge::Unserved(Transfer transfer, const std::vector<Fault>& hits, NTSTATUS failure) {
  NTSTATUS status = STATUS_SUCCESS;
  if (Failing(hits, transfer.endpoint, status)) return Finish(std::move(transfer), status);
  char text[64];
  std::snprintf(text, sizeof text, "transfer on endpoint 0x%02X, which the bridge does not serve", transfer.endpoint);
  Violate(ViolationKind::Endpoint, text);
  return Finish(std::move(transfer), failure);
}

usb::TransferResult Bridge::BulkWrite(std::uint8_t endpoint, std::span<const std::uint8_t> data, ULONG timeoutMs) {
  std::lock_guard guard(lock_);
  Transfer transfer{.number = ++transferCount_, .kind = TransferKind::BulkOut, .endpoint = endpoint,
                    .requested = static_cast<ULONG>(data.size()), .timeoutMs = timeoutMs};
  std::vector<Fault> hits = TransferFaults(transfer.number);
  if (endpoint != usb_.bulkOut) return Unserved(std::move(transfer), hits, STATUS_UNSUCCESSFUL);
  // A 12-byte OUT is OUT data only when the exchange waits for exactly 12 bytes.
  const bool isBlock = data.size() == command_block::kSize;
  // While 64 bytes are awaited, an OUT of 20 goes to WriteData and is refused for its length,
  // whereas one of 12 is taken as a new block that interrupts the exchange.
  if (pending_.stage == Stage::AwaitOut && !(isBlock && pending_.exchange.block.length != data.size()))
    return WriteData(std::move(transfer), data, std::move(hits));
  if (isBlock) return WriteBlock(std::move(transfer), data.first<command_block::kSize>(), std::move(hits));
  return WriteStray(std::move(transfer), data, hits);
}

usb::TransferResult Bridge::WriteBlock(Transfer transfer, std::span<const std::uint8_t, command_block::kSize> data,
                                       std::vector<Fault> hits) {
  transfer.phase = Phase::Block;
  const CommandBlock block = DecodeCommandBlock(data);
  // Command-aimed faults on the block act now; those on later phases wait for the exchange.
  std::vector<Fault> later;
  // The faults are copied, so resolving the phase for this block leaves the armed fault as
  // injected and ready to be resolved anew for another block.
  for (Fault fault : CommandFaults(block.classByte, block.opcode)) {
    fault.phase = Resolve(fault, block.InData() && block.length > 0, block.length > 0);
    (fault.phase == FaultPhase::Block ? hits : later).push_back(fault);
  }
  NTSTATUS status = STATUS_SUCCESS;
  // A block that fails here or on a halted pipe starts nothing: no command is recorded, and an
  // exchange already in progress stays as it was.
  if (Unavailable(hits, transfer.endpoint, status)) return Finish(std::move(transfer), status);
  if (outHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);

  if (pending_.stage != Stage::Idle) {
    // The message needs the old record index, so it must be built before Abandon resets it. The
    // interrupted command keeps its record, not marked complete.
    Violate(ViolationKind::Interleaved, Hex2(block.classByte, block.opcode) + " while " +
                                            commands_[pending_.record].Name() + " has a phase outstanding");
    Abandon();
  }
  // This replaces pending_ with its fault list, so status faults that hit the block transfer
  // itself can only be added afterwards.
  StartExchange(data, std::move(later));
  DeferStatusFaults(hits);
  transfer.data.assign(data.begin(), data.end());
  return Finish(std::move(transfer), STATUS_SUCCESS);
}

usb::TransferResult Bridge::WriteData(Transfer transfer, std::span<const std::uint8_t> data, std::vector<Fault> hits) {
  transfer.phase = Phase::DataOut;
  // Taken before any check, so these faults are spent even if the transfer fails for another
  // reason.
  const std::vector<Fault> phaseHits = PhaseFaults(FaultPhase::Data);
  hits.insert(hits.end(), phaseHits.begin(), phaseHits.end());
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, transfer.endpoint, status)) return Finish(std::move(transfer), status);
  if (outHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);

  DeferStatusFaults(hits);
  CommandRecord& record = commands_[pending_.record];
  const std::uint16_t declared = pending_.exchange.block.length;
  if (data.size() != declared) {
    Violate(ViolationKind::DataPhaseLength, record.Name() + " declared " + std::to_string(declared) +
                                                " OUT bytes, got " + std::to_string(data.size()));
    // Declaring 64 bytes and sending 20 keeps the exchange going: the handler is skipped, but
    // Execute below still prepares the refusal for the host to read.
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
                                       const std::vector<Fault>& hits) {
  transfer.phase = Phase::Stray;
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, transfer.endpoint, status)) return Finish(std::move(transfer), status);
  if (outHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
  // While OUT data is awaited, WriteData takes any OUT that is not a block, so outside Idle this
  // point means that IN data or a status is still to be read.
  if (pending_.stage == Stage::Idle) {
    Violate(ViolationKind::BlockLength, "command block of " + std::to_string(data.size()) + " bytes");
  } else {
    Violate(ViolationKind::Interleaved,
            "OUT transfer while " + commands_[pending_.record].Name() + " has a phase outstanding");
    // Abandon comes after the message that names the command. The halt set below then makes
    // further writes fail until the pipe is reset.
    Abandon();
  }
  outHalted_ = true;
  return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);
}

usb::TransferResult Bridge::BulkRead(std::uint8_t endpoint, std::span<std::uint8_t> data, ULONG timeoutMs) {
  std::lock_guard guard(lock_);
  Transfer transfer{.number = ++transferCount_, .kind = TransferKind::BulkIn, .endpoint = endpoint,
                    .requested = static_cast<ULONG>(data.size()), .timeoutMs = timeoutMs};
  std::vector<Fault> hits = TransferFaults(transfer.number);
  if (endpoint != usb_.bulkIn) return Unserved(std::move(transfer), hits, STATUS_IO_TIMEOUT);

  const bool inData = pending_.stage == Stage::InData;
  // A read while OUT data is awaited counts as stray too. Stray reads skip the phase faults, which
  // stay with the exchange.
  transfer.phase = inData ? Phase::DataIn : pending_.stage == Stage::Status ? Phase::Status : Phase::Stray;
  if (transfer.phase != Phase::Stray) {
    const std::vector<Fault> phaseHits = PhaseFaults(inData ? FaultPhase::Data : FaultPhase::Status);
    hits.insert(hits.end(), phaseHits.begin(), phaseHits.end());
  }
  NTSTATUS status = STATUS_SUCCESS;
  if (Unavailable(hits, transfer.endpoint, status)) return Finish(std::move(transfer), status);
  if (inHalted_) return Finish(std::move(transfer), STATUS_UNSUCCESSFUL);

  // Nothing to send: the host's read would wait for its time-out, which the bridge reports at once.
  if (transfer.phase == Phase::Stray) {
    if (pending_.stage == Stage::Idle) {
      Violate(ViolationKind::StrayRead, "IN read with no exchange pending");
    } else {
      Violate(ViolationKind::PhaseOrder, "IN read while " + commands_[pending_.record].Name() + " awaits OUT data");
    }
    // The exchange is left untouched, so after a read that came too early the host can still send
    // the OUT data.
    return Finish(std::move(transfer), STATUS_IO_TIMEOUT);
  }

  CommandRecord& record = commands_[pending_.record];
  std::vector<std::uint8_t> source;
  if (inData) {
    DeferStatusFaults(hits);
    const std::uint16_t declared = pending_.exchange.block.length;
    // A wrong read length is logged but still served. If 64 bytes were declared and the read asks
    // for 32, it gets 32 and the rest is lost, as the stage moves on.
    if (data.size() != declared)
      Violate(ViolationKind::ReadLength, record.Name() + " declared " + std::to_string(declared) +
                                             " IN bytes, the read asks " + std::to_string(data.size()));
    source = pending_.exchange.dataIn;
  } else {
    // The whole status block is replaced after the command has run, so the handler's effects on
    // the device stand. With several such faults the last one wins.
    for (const Fault& fault : hits) {
      if (fault.kind != FaultKind::FailedStatus) continue;
      const auto replaced = EncodeStatusBlock(fault.statusByte, fault.detail);
      pending_.status.assign(replaced.begin(), replaced.end());
    }
    if (data.size() != status_block::kSize)
      Violate(ViolationKind::ReadLength, record.Name() + " status read asks " + std::to_string(data.size()));
    source = pending_.status;
  }

  // The count is bounded by what the device has, by the host's buffer and by the read faults, so
  // the copy below stays inside both buffers.
  const std::size_t bytes = ReadLimit(hits, std::min(source.size(), data.size()));
  std::copy_n(source.begin(), bytes, data.begin());
  transfer.data.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(bytes));
  if (inData) {
    record.dataIn = transfer.data;
    // An unknown command has no table entry and gets a status block. The stage advances however
    // few bytes were delivered, even none.
    pending_.stage = pending_.shape == nullptr || pending_.shape->statusBlock ? Stage::Status : Stage::Idle;
  } else {
    record.status = transfer.data;
    // The exchange ends with this read even if a fault cut the status short; the record then holds
    // just the bytes delivered.
    record.complete = true;
    pending_ = {};
  }
  return Finish(std::move(transfer), STATUS_SUCCESS);
}

NTSTATUS Bridge::ResetPipe(std::uint8_t endpoint) {
  std::lock_guard guard(lock_);
  // Logged before the removal check, so failed resets appear as well. The transfer count is not
  // raised, and transfer-aimed faults keep their numbering.
  transfers_.push_back({.kind = TransferKind::Reset, .phase = Phase::Reset, .endpoint = endpoint});
  if (removed_) {
    transfers_.back().status = STATUS_DEVICE_NOT_CONNECTED;
    return STATUS_DEVICE_NOT_CONNECTED;
  }
  if (endpoint == usb_.bulkOut) outHalted_ = false;
  if (endpoint == usb_.bulkIn) inHalted_ = false;
  // Resetting either bulk pipe drops the exchange, but only the named pipe loses its halt. A reset
  // of another endpoint succeeds without effect.
  if (endpoint == usb_.bulkOut || endpoint == usb_.bulkIn) Abandon();
  return STATUS_SUCCESS;
}

void Bridge::Suspend() {
  std::lock_guard guard(lock_);
  // An exchange in progress is kept, and can continue after Resume. The counters count calls, so a
  // second Suspend in a row is counted too.
  device_.activity.suspended = true;
  ++device_.activity.suspends;
}

void Bridge::Resume() {
  std::lock_guard guard(lock_);
  device_.activity.suspended = false;
  ++device_.activity.resumes;
}

// ---- Exchanges ----

void Bridge::StartExchange(std::span<const std::uint8_t, command_block::kSize> bytes, std::vector<Fault> faults) {
  pending_ = {};
  pending_.faults = std::move(faults);
  Exchange& exchange = pending_.exchange;
  const CommandBlock block = DecodeCommandBlock(bytes);
  exchange.block = block;
  // An index, not a pointer, because commands_ may reallocate as it grows. It is taken before the
  // push, when the size equals the new record's position.
  pending_.record = commands_.size();
  commands_.push_back({.block = block});

  const CommandShape* shape = FindCommand(block.classByte, block.opcode);
  pending_.shape = shape;
  const std::string name = Hex2(block.classByte, block.opcode);
  bool framed = true;
  // Each breach is logged, so one block can yield several violations; any of them bars the command
  // from running.
  auto breach = [&](ViolationKind kind, const std::string& detail) {
    Violate(kind, name + ": " + detail);
    framed = false;
  };
  if (shape == nullptr) {
    breach(ViolationKind::UnknownCommand, "no such command");
  } else {
    const std::uint8_t direction = shape->phase == DataPhase::In ? kDirectionIn : shape->phase == DataPhase::Out ? kDirectionOut : 0;
    // The low six bits come from the table and the rest from the command's data phase: a table
    // class of 0x45 is cut to 0x05 before the direction is added.
    if (block.classByte != ((shape->classByte & 0x3F) | direction))
      breach(ViolationKind::DirectionBits, std::string("direction bits do not fit ") + shape->name);
    if (block.reserved != 0) breach(ViolationKind::ReservedBytes, "bytes 4 and 5 are not zero");
    if (!shape->usesP2 && block.p2 != 0) breach(ViolationKind::UnusedParameter, "parameter byte 2 set");
    if (!shape->usesP3 && block.p3 != 0) breach(ViolationKind::UnusedParameter, "parameter byte 3 set");
    if (!shape->usesParameter && block.parameter != 0) breach(ViolationKind::UnusedParameter, "u32 parameter set");
    bool lengthOk = true;
    // Fixed and Commit lengths are worked out against the current device state, so the same block
    // can be right at one time and wrong at another. Chunk accepts the table length itself as its
    // maximum.
    switch (shape->rule) {
      case LengthRule::None: lengthOk = block.length == 0; break;
      case LengthRule::Fixed:
      case LengthRule::Commit: lengthOk = block.length == ExpectedLength(*shape, device_.state); break;
      case LengthRule::Caller: lengthOk = block.length > 0; break;
      case LengthRule::Chunk: lengthOk = block.length > 0 && block.length <= shape->length; break;
    }
    if (!lengthOk) breach(ViolationKind::DataLength, "data length " + std::to_string(block.length));
  }

  pending_.runHandler = framed;
  if (!framed) {
    // Any breach of a known command, even a nonzero reserved byte, is answered as a bad length.
    exchange.Refuse(shape == nullptr ? device_status::kUnknownCommand : device_status::kBadLength);
  } else if (device_.state.romMode && !shape->inRomMode) {
    // Checked only for well-framed blocks, so a framing breach takes priority. The refusal is an
    // ordinary device answer and no violation is logged.
    pending_.runHandler = false;
    exchange.Refuse(device_status::kRomMode);
  }

  // The data phase the block declares; OUT data runs the command once it has arrived.
  if (block.OutData() && block.length > 0) {
    // Refused blocks wait for their data too; otherwise the host's next OUT would be taken for a
    // stray. The refusal is kept in the exchange until Execute.
    pending_.stage = Stage::AwaitOut;
    return;
  }
  Execute();
}

// Runs once per exchange, also for refused commands: it turns the outcome into the IN data and
// status that BulkRead hands out, and sets the next stage.
void Bridge::Execute() {
  Exchange& exchange = pending_.exchange;
  const CommandShape* shape = pending_.shape;
  // This implies a table entry, since StartExchange leaves the flag false for an unknown command.
  if (pending_.runHandler) {
    // The counter is compared before and after, so the reboot happens when the handler actually
    // performed the update, and after it has returned. The exchange lives outside device_, so its
    // answer is still delivered.
    const std::uint32_t postUpdates = device_.activity.postUpdates;
    shape->handler(device_, exchange);
    // The post-update command reboots the device into its (new) firmware.
    if (device_.activity.postUpdates != postUpdates) device_.Boot();
    if (exchange.parameterViolation != nullptr)
      Violate(ViolationKind::ParameterValue, commands_[pending_.record].Name() + ": " + exchange.parameterViolation);
  }
  // A block with both direction bits set was treated as OUT, so it gets no IN phase.
  const bool inData = exchange.block.InData() && !exchange.block.OutData() && exchange.block.length > 0;
  // Handlers can refuse as well. Commands that carry a verdict in their data answer with the full
  // declared length: for 4 bytes, the verdict and three zeros. Others keep an empty data phase,
  // which the host still reads.
  if (exchange.refused) {
    exchange.dataIn.clear();
    if (inData && shape != nullptr && shape->VerdictInData()) {
      exchange.dataIn.assign(exchange.block.length, 0);
      exchange.dataIn[0] = shape->refusalVerdict;
    }
  }
  if (!inData) exchange.dataIn.clear();
  // Cuts an answer to the declared length. A shorter one is not padded, and the host sees a short
  // read.
  if (exchange.dataIn.size() > exchange.block.length) exchange.dataIn.resize(exchange.block.length);

  const bool statusBlock = shape == nullptr || shape->statusBlock;
  if (statusBlock) {
    const auto status = EncodeStatusBlock(exchange.status, exchange.detail);
    pending_.status.assign(status.begin(), status.end());
  }
  if (inData) {
    pending_.stage = Stage::InData;
  } else if (statusBlock) {
    pending_.stage = Stage::Status;
  } else {
    // With neither data nor status to send, the exchange is over already. The reset also clears
    // the object behind the exchange reference, so nothing may use it afterwards.
    commands_[pending_.record].complete = true;
    pending_ = {};
  }
}

// Also discards the faults still waiting for a later phase. Pipe halts and the command's record
// are not touched.
void Bridge::Abandon() { pending_ = {}; }

// ---- State and log ----

BridgeState Bridge::State() const {
  std::lock_guard guard(lock_);
  return device_.state;
}

// The callback runs with the lock held, and the mutex is not recursive, so it must work on the
// state it is given and not call back into the bridge.
void Bridge::UpdateState(const std::function<void(BridgeState&)>& change) {
  std::lock_guard guard(lock_);
  // Saved first, because the callback changes the state in place and may replace the seed.
  const std::uint64_t seed = device_.state.secureSeed;
  change(device_.state);
  // The callback may have changed the capacity: a smaller one drops the slots at the end, a larger
  // one adds default entries.
  device_.state.slots.resize(device_.state.capacity);
  // Other keys make another device: it starts anew.
  if (device_.state.secureSeed != seed) {
    device_.secure.Init(device_.state.secureSeed, model_);
    device_.Boot();
  }
}

DeviceActivity Bridge::Activity() const {
  std::lock_guard guard(lock_);
  return device_.activity;
}

// Takes no lock itself; the overload it calls does, and locking twice would deadlock.
void Bridge::PlaceFinger() { PlaceFinger(Finger{}); }

void Bridge::PlaceFinger(const Finger& finger) {
  std::lock_guard guard(lock_);
  device_.activity.fingerPresent = true;
  // The finger is resolved against the state at the moment of placing.
  device_.activity.finger = ResolveFinger(device_.state, finger);
}

void Bridge::LiftFinger() {
  std::lock_guard guard(lock_);
  device_.activity.fingerPresent = false;
  device_.activity.finger = kNoFinger;
}

void Bridge::PowerCycle() {
  std::lock_guard guard(lock_);
  // Only the exchange and the device restart; halted pipes and a removal persist through the power
  // cycle.
  Abandon();
  device_.Boot();
}

SecureFacts Bridge::Secure() const {
  std::lock_guard guard(lock_);
  return device_.secure.Facts();
}

void Bridge::ClearSecureSession() {
  std::lock_guard guard(lock_);
  device_.secure.ClearSession();
}

// The log getters return copies, so a caller can walk the result while other threads go on
// transferring.
std::vector<Transfer> Bridge::Transfers() const {
  std::lock_guard guard(lock_);
  return transfers_;
}

std::uint64_t Bridge::TransferCount() const {
  std::lock_guard guard(lock_);
  return transferCount_;
}

std::vector<CommandRecord> Bridge::Commands() const {
  std::lock_guard guard(lock_);
  return commands_;
}

// Lists the blocks that started an exchange, including refused ones; a block that failed in
// transfer is absent.
std::vector<std::string> Bridge::CommandSequence() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> names;
  for (const CommandRecord& record : commands_) names.push_back(record.Name());
  return names;
}

// Filtered from the transfer log, so ClearLog empties this list as well.
std::vector<usb::SetupPacket> Bridge::VendorRequests() const {
  std::lock_guard guard(lock_);
  std::vector<usb::SetupPacket> requests;
  for (const Transfer& transfer : transfers_)
    if (transfer.kind == TransferKind::Control) requests.push_back(transfer.setup);
  return requests;
}

std::vector<Violation> Bridge::Violations() const {
  std::lock_guard guard(lock_);
  return violations_;
}

void Bridge::ClearLog() {
  std::lock_guard guard(lock_);
  transfers_.clear();
  violations_.clear();
  // The exchange in progress keeps a record to write into.
  if (pending_.stage == Stage::Idle) {
    commands_.clear();
  } else {
    // Copied out first, as the assignment replaces the vector the record lives in. The index must
    // then become 0, or the exchange would write past the single record left.
    CommandRecord current = commands_[pending_.record];
    commands_ = {current};
    pending_.record = 0;
  }
}

}  // namespace ferrowyn::sim
