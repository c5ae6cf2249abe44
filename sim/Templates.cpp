// Slot records, identity kinds and the finger search.
#include "sim/Templates.h"

#include <algorithm>

#include <mbedtls/sha256.h>

namespace ferrowyn::sim {
namespace {

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool Used(const TemplateSlot& slot) { return slot.inUse == 1; }

}  // namespace

// Works from the bytes alone, and the order of the tests decides overlaps: an identity starting 01
// 02 that is zero from byte 16 on passes as an account SID before the GUID test is reached.
std::uint8_t ClassifyIdentity(std::span<const std::uint8_t, 32> identity) {
  if (AllZero(identity)) return kKindAccountSid;
  const std::size_t subAuthorities = identity[1];
  // The count is tested before the subspan because 7 would start it at byte 36, past the 32 bytes.
  // With 5 sub-authorities bytes 28 to 31 must be zero; with 6 the rest is empty and passes.
  if (identity[0] == 1 && subAuthorities <= 6 && AllZero(identity.subspan(8 + 4 * subAuthorities)))
    return kKindAccountSid;
  if (AllZero(identity.subspan(16))) return kKindGuid;
  return kKindSecureId;
}

void AppendRecord(const TemplateSlot& slot, const BridgeState& state, std::vector<std::uint8_t>& table) {
  table.push_back(slot.inUse);
  table.push_back(slot.identityKind);
  table.push_back(slot.subFactor);
  // A copy, so that hashing changes the record and the slot keeps its raw identity.
  std::array<std::uint8_t, 32> identity = slot.identity;
  // The hosts compare a secure identifier's digest with the table, never the raw bytes.
  if (state.HashedIdentity() && slot.identityKind == kKindSecureId)
    mbedtls_sha256(slot.identity.data(), slot.identity.size(), identity.data(), 0);
  table.insert(table.end(), identity.begin(), identity.end());
  if (!state.HostBinding()) return;
  table.push_back(slot.hostSlot);
  table.insert(table.end(), slot.hostId.begin(), slot.hostId.end());
}

// The index must lie within the slots array; it is not checked here.
FingerId FingerOf(const BridgeState& state, std::uint8_t index) {
  const FingerId recorded = state.slots[index].finger;
  return recorded != kNoFinger ? recorded : SlotFinger(index);
}

std::optional<std::uint8_t> FindFinger(const BridgeState& state, FingerId finger,
                                       std::optional<std::uint8_t> hostSlot) {
  if (finger == kNoFinger) return std::nullopt;
  const std::size_t count = std::min<std::size_t>(state.slots.size(), state.capacity);
  for (std::size_t i = 0; i < count; ++i) {
    const TemplateSlot& slot = state.slots[i];
    const auto index = static_cast<std::uint8_t>(i);
    // Free slots must be skipped before FingerOf, which would give them a number too: free slot 3
    // would answer to finger 259.
    if (!Used(slot) || (hostSlot && slot.hostSlot != *hostSlot)) continue;
    if (FingerOf(state, index) == finger) return index;
  }
  return std::nullopt;
}

FingerId ResolveFinger(const BridgeState& state, const Finger& finger) {
  switch (finger.kind) {
    case Finger::Kind::Default: return kDefaultFinger;
    case Finger::Kind::Number: return finger.number;
    case Finger::Kind::OfSlot:
      if (finger.slot < state.slots.size() && Used(state.slots[finger.slot])) return FingerOf(state, finger.slot);
      return SlotFinger(finger.slot);
    case Finger::Kind::Unknown: break;
  }
  // A number no slot answers to, used or not.
  FingerId candidate = 0xFFFF0000u;
  // Asks every slot, used or not and beyond the capacity too. The slots hold finitely many
  // numbers, so the search below ends; if one holds 0xFFFF0000, the result is 0xFFFF0001 or later.
  auto held = [&](FingerId id) {
    for (std::size_t i = 0; i < state.slots.size(); ++i)
      if (FingerOf(state, static_cast<std::uint8_t>(i)) == id) return true;
    return false;
  };
  while (held(candidate)) ++candidate;
  return candidate;
}

}  // namespace ferrowyn::sim
