// The template slots as the device reads and searches them: the table record of a slot,
// the identity kind a commit is given, and the search for a finger.
//
// Identity kind of a committed identity (the commit does not say which kind it carries):
// 32 zero bytes 0 (the wildcard), an account SID (revision 1, at most 6 sub-authorities,
// zero after its 8 + 4n bytes) 0, zero from byte 16 on 2 (a GUID), anything else 1 (a
// secure identifier).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/BridgeState.h"
#include "sim/Finger.h"

namespace ferrowyn::sim {

constexpr std::uint8_t kKindAccountSid = 0;
constexpr std::uint8_t kKindSecureId = 1;
constexpr std::uint8_t kKindGuid = 2;

std::uint8_t ClassifyIdentity(std::span<const std::uint8_t, 32> identity);

// The slot's record as the table read answers it (35 bytes, 52 with host binding).
void AppendRecord(const TemplateSlot& slot, const BridgeState& state, std::vector<std::uint8_t>& table);

// The finger a slot answers to: its recorded finger, else SlotFinger(index).
FingerId FingerOf(const BridgeState& state, std::uint8_t index);

// The first used slot (byte 0 exactly 1), in index order, whose finger is this one; with a
// host slot, only among the templates that host slot committed.
std::optional<std::uint8_t> FindFinger(const BridgeState& state, FingerId finger, std::optional<std::uint8_t> hostSlot);

// The number a Finger stands for on this device now.
FingerId ResolveFinger(const BridgeState& state, const Finger& finger);

}  // namespace ferrowyn::sim
