// Enrolment: begin (plain, and authenticated with a nonce), commit (plain and secure, with
// the host's slot and id on a host-bound device) and the duplicate check.
//
// A begin opens an enrolment on a free slot, replacing any open one; samples count it down
// (CaptureCommands.cpp); a commit needs every sample, writes the slot with the session's
// finger and closes the enrolment. The secure forms need the keys of a secure connection;
// the secure commit does not need an authenticated begin, since the host chooses the forms
// by its own state, which may change between begin and commit. A host that has connected
// securely since its start-up command uses the secure forms: the plain ones are refused.
// On a host-bound device the host slot of a commit must be the one the table gave that
// host when it came up (its own record's, else the next after the largest in use).
#include <algorithm>

#include "sim/CommandTable.h"
#include "sim/Templates.h"
#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {
namespace {

// HostBoundCommitData: identity (32), host slot (1), host id (16).
constexpr std::size_t kHostSlotOffset = 32;
constexpr std::size_t kHostIdOffset = 33;
static_assert(kHostIdOffset + 16 == kHostBoundCommitLength && kHostSlotOffset == kCommitLength);

// The slot checks of both begins; the status byte (0 when the slot may be begun).
std::uint8_t CheckBeginSlot(const Device& device, std::uint8_t slot) {
  if (slot >= device.state.capacity) return device_status::kInvalidParameter;
  if (device.state.slots[slot].inUse != 0) return device_status::kSlotNotFree;
  return device_status::kSuccess;
}

// The host slot the host-slot choice gives `hostId` over the table as the host read it:
// its first record among the first ten, else one past the largest in use (0 when none).
std::optional<std::uint8_t> GivenHostSlot(const Device& device, std::span<const std::uint8_t> hostId) {
  constexpr std::size_t kChoiceRecords = 10;
  if (!device.tableAsRead) return std::nullopt;
  const std::vector<TemplateSlot>& table = *device.tableAsRead;
  bool used = false;
  std::uint8_t largest = 0;
  for (std::size_t i = 0; i < std::min(table.size(), kChoiceRecords); ++i) {
    const TemplateSlot& slot = table[i];
    if (slot.inUse != 1) continue;
    if (std::equal(slot.hostId.begin(), slot.hostId.end(), hostId.begin(), hostId.end())) return slot.hostSlot;
    used = true;
    largest = std::max(largest, slot.hostSlot);
  }
  return used ? static_cast<std::uint8_t>(largest + 1) : std::uint8_t{0};
}

void Commit(Device& device, Exchange& exchange) {
  EnrollActivity& enrol = device.activity.enrol;
  BridgeState& state = device.state;
  if (!enrol.open || enrol.slot >= state.slots.size()) return exchange.Fail(device_status::kWrongState);
  if (enrol.collected < state.enrollSamples) return exchange.Fail(device_status::kEnrollIncomplete);
  if (state.slots[enrol.slot].inUse != 0) return exchange.Fail(device_status::kSlotNotFree);

  // The length was checked when the block came; the state may have changed since.
  const std::vector<std::uint8_t>& data = exchange.dataOut;
  if (data.size() < (state.HostBinding() ? kHostBoundCommitLength : kCommitLength))
    return exchange.Fail(device_status::kBadLength);
  TemplateSlot slot;
  slot.inUse = 1;
  std::copy_n(data.begin(), slot.identity.size(), slot.identity.begin());
  slot.identityKind = ClassifyIdentity(slot.identity);
  slot.subFactor = exchange.block.p2;
  if (state.HostBinding()) {
    slot.hostSlot = data[kHostSlotOffset];
    std::copy_n(data.begin() + kHostIdOffset, slot.hostId.size(), slot.hostId.begin());
    const std::optional<std::uint8_t> given = GivenHostSlot(device, slot.hostId);
    if (given && *given != slot.hostSlot) exchange.hostSlotViolation = "host slot other than the table gave this host";
  }
  slot.finger = enrol.finger;
  state.slots[enrol.slot] = slot;
  enrol = {};
}

}  // namespace

// 05/20 p2 = slot.
void EnrollBegin(Device& device, Exchange& exchange) {
  if (device.activity.session.secure) return exchange.RefuseInState("plain enrolment begin in a secure session");
  const std::uint8_t slot = exchange.block.p2;
  if (const std::uint8_t status = CheckBeginSlot(device, slot); status != device_status::kSuccess)
    return exchange.Fail(status);
  device.activity.enrol = {.open = true, .slot = slot};
}

// 45/09 p2 = slot: as 05/20, answering the enrolment's 32-byte nonce.
void EnrollBeginSecure(Device& device, Exchange& exchange) {
  if (!device.secure.KeysValid()) return exchange.Refuse(device_status::kNoSessionKeys);
  const std::uint8_t slot = exchange.block.p2;
  if (const std::uint8_t status = CheckBeginSlot(device, slot); status != device_status::kSuccess)
    return exchange.Refuse(status);
  EnrollActivity enrol{.open = true, .slot = slot, .secure = true};
  if (!device.secure.Draw(enrol.nonce)) return exchange.Refuse(device_status::kFailure);
  device.activity.enrol = enrol;
  exchange.dataIn.assign(enrol.nonce.begin(), enrol.nonce.end());
}

// 85/21 p2 = sub-factor, OUT the identity (32) or HostBoundCommitData (49).
void EnrollCommit(Device& device, Exchange& exchange) {
  if (device.activity.session.secure) return exchange.RefuseInState("plain enrolment commit in a secure session");
  Commit(device, exchange);
}

// 85/0A p2 = sub-factor: as 85/21, within a secure connection.
void EnrollCommitSecure(Device& device, Exchange& exchange) {
  if (!device.secure.KeysValid()) return exchange.Fail(device_status::kNoSessionKeys);
  Commit(device, exchange);
}

// 45/10 p2 = 1 in a secure connection, else 0; p3 = the host slot on a host-bound device.
// Reply: 0 when a used slot (of that host slot) holds the enrolment's finger, then its
// sub-factor and raw identity; 1 and zeros when none does.
void CheckDuplicate(Device& device, Exchange& exchange) {
  const CommandBlock& block = exchange.block;
  const bool hostBound = device.state.HostBinding();
  if (block.p2 > 1) exchange.parameterViolation = "duplicate-check flag other than 0 and 1";
  if (!hostBound && block.p3 != 0) exchange.parameterViolation = "host slot on a device without host binding";

  constexpr std::uint8_t kDuplicate = 0, kNone = 1;
  exchange.dataIn.assign(34, 0);
  exchange.dataIn[0] = kNone;
  const EnrollActivity& enrol = device.activity.enrol;
  if (!enrol.open) return exchange.RefuseInState("duplicate check with no enrolment open");
  if (enrol.collected == 0 || enrol.finger == kNoFinger)
    return exchange.RefuseInState("duplicate check before the enrolment's samples");
  const auto hostSlot = hostBound ? std::optional<std::uint8_t>(block.p3) : std::nullopt;
  const std::optional<std::uint8_t> found = FindFinger(device.state, enrol.finger, hostSlot);
  if (!found) return;
  const TemplateSlot& slot = device.state.slots[*found];
  exchange.dataIn[0] = kDuplicate;
  exchange.dataIn[1] = slot.subFactor;
  std::copy(slot.identity.begin(), slot.identity.end(), exchange.dataIn.begin() + 2);
}

}  // namespace ferrowyn::sim::commands
