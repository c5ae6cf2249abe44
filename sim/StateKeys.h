// The bridge's device state as "key=value" text: one key per field, shared by the state file
// and the bridge options of the ferrowyn tool, so both read and write the same words.
//
// Numbers are decimal or 0x-hexadecimal. Keys: vendor-id, product-id, revision, traits,
// chip-id, firmware-version (also a.b.c.d, a the most significant byte), block11 (16 hex
// digits), block12-head (8 hex digits), mode-bits, protocol-version (major.minor), features,
// samples, capacity, rom-mode (on/off), secure-seed (the seed of the bridge's keys), and
// per used slot
// slot=<index>:<in use>,<kind>,<sub-factor>,<identity: 64 hex digits>,<host slot>,<host id: 32 hex digits>[,<finger>]
// (the finger the template was enrolled from; without it the slot answers to finger 256 + index).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/BridgeState.h"

namespace ferrowyn::sim {

enum class KeyResult { Applied, Unknown, Bad };

// Sets one field; a bad value leaves the state as it was and says why in `error`.
KeyResult SetStateValue(BridgeState& state, std::string_view key, std::string_view value, std::string& error);

// Every field as key and value, in the order SetStateValue needs them (capacity before slots);
// only slots that are not all zero are listed.
std::vector<std::pair<std::string, std::string>> StateValues(const BridgeState& state);

// Text helpers shared with the option parser.
bool ParseNumber(std::string_view text, std::uint64_t maximum, std::uint64_t& value);
bool ParseSwitch(std::string_view text, bool& value);

}  // namespace ferrowyn::sim
