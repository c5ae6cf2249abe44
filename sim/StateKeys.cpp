// The key table of the bridge's device state: how each field reads and writes as text.
#include "sim/StateKeys.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace ferrowyn::sim {
namespace {

// Maps the fields of a BridgeState to text keys in both directions: SetStateValue parses one key
// and stores it, StateValues lists the state as pairs that SetStateValue can read back.
// ParseNumber and ParseSwitch are shared with the option parser. The parsers write their output
// only after the whole text has been accepted, so a bad value leaves the field as it was. Order
// matters for slots: a slot is checked against the capacity in force at that moment, so capacity
// has to be set before the slots that need it.
std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

template <std::size_t N>
std::string HexBytes(const std::array<std::uint8_t, N>& bytes) {
  std::string text;
  char pair[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// Expects exactly 2 * N digits without a prefix or separators. Each pair must be consumed in full:
// from_chars reads 4g as 4 and stops after one character, which the end check turns into a
// failure.
template <std::size_t N>
bool ParseHexBytes(std::string_view text, std::array<std::uint8_t, N>& bytes) {
  if (text.size() != 2 * N) return false;
  std::array<std::uint8_t, N> parsed{};
  for (std::size_t i = 0; i < N; ++i) {
    const char* first = text.data() + 2 * i;
    auto [end, ec] = std::from_chars(first, first + 2, parsed[i], 16);
    if (ec != std::errc{} || end != first + 2) return false;
  }
  bytes = parsed;
  return true;
}

// Empty parts are kept, so "1,,2" gives three parts and empty text gives one; callers rely on the
// count to spot missing fields. The parts are views into text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "2.4.0.7" (most significant byte first) or a number.
bool ParseVersion(std::string_view text, std::uint32_t& version) {
  const auto parts = Split(text, '.');
  std::uint64_t value = 0;
  if (parts.size() == 1) {
    if (!ParseNumber(text, 0xFFFFFFFF, value)) return false;
    version = static_cast<std::uint32_t>(value);
    return true;
  }
  if (parts.size() != 4) return false;
  std::uint32_t result = 0;
  for (std::string_view part : parts) {
    if (!ParseNumber(part, 0xFF, value)) return false;
    result = result << 8 | static_cast<std::uint32_t>(value);
  }
  version = result;
  return true;
}

// The field order here has to match ParseSlot, which reads the fields by position. The two byte
// arrays are bare hex, the rest decimal.
std::string FormatSlot(std::size_t index, const TemplateSlot& slot) {
  std::string text = std::to_string(index) + ":" + std::to_string(slot.inUse) + "," +
                     std::to_string(slot.identityKind) + "," + std::to_string(slot.subFactor) + "," +
                     HexBytes(slot.identity) + "," + std::to_string(slot.hostSlot) + "," + HexBytes(slot.hostId);
  // The finger is written only when the slot records one, so files without fingers stay as they were.
  if (slot.finger != kNoFinger) text += "," + std::to_string(slot.finger);
  return text;
}

// Collects the fields in local variables and touches state only once they have all parsed. The
// seventh field is optional; without it the finger stays kNoFinger. Giving the same index again
// replaces the whole slot, including a finger recorded earlier.
bool ParseSlot(std::string_view text, BridgeState& state, std::string& error) {
  const std::size_t colon = text.find(':');
  std::uint64_t index = 0;
  if (colon == std::string_view::npos || !ParseNumber(text.substr(0, colon), 0xFF, index)) {
    error = "a slot is <index>:<in use>,<kind>,<sub-factor>,<identity>,<host slot>,<host id>";
    return false;
  }
  // With a capacity of 10 the highest index is 9. Checking here also keeps the write to
  // state.slots in range after the resize.
  if (index >= state.capacity) {
    error = "slot " + std::to_string(index) + " lies beyond the capacity of " + std::to_string(state.capacity);
    return false;
  }
  const auto fields = Split(text.substr(colon + 1), ',');
  std::uint64_t inUse = 0, kind = 0, subFactor = 0, hostSlot = 0, finger = kNoFinger;
  TemplateSlot slot;
  // The count is tested first because the later conditions index into fields.
  if ((fields.size() != 6 && fields.size() != 7) || !ParseNumber(fields[0], 0xFF, inUse) ||
      !ParseNumber(fields[1], 0xFF, kind) || !ParseNumber(fields[2], 0xFF, subFactor) ||
      !ParseHexBytes(fields[3], slot.identity) || !ParseNumber(fields[4], 0xFF, hostSlot) ||
      !ParseHexBytes(fields[5], slot.hostId) || (fields.size() == 7 && !ParseNumber(fields[6], 0xFFFFFFFF, finger))) {
    error = "slot " + std::to_string(index) +
            ": expected <in use>,<kind>,<sub-factor>,<64 hex digits>,<host slot>,<32 hex digits>[,<finger>]";
    return false;
  }
  slot.finger = static_cast<FingerId>(finger);
  slot.inUse = static_cast<std::uint8_t>(inUse);
  slot.identityKind = static_cast<std::uint8_t>(kind);
  slot.subFactor = static_cast<std::uint8_t>(subFactor);
  slot.hostSlot = static_cast<std::uint8_t>(hostSlot);
  // The slots vector may hold fewer entries than the capacity, so it is sized before the indexed
  // write.
  state.slots.resize(state.capacity);
  state.slots[index] = slot;
  return true;
}

// The maximum has to fit T, since the parsed value is narrowed by a plain cast. Callers pass the
// limit that belongs to the field.
template <typename T>
KeyResult Number(std::string_view value, T& field, std::uint64_t maximum, std::string_view key, std::string& error) {
  std::uint64_t parsed = 0;
  if (!ParseNumber(value, maximum, parsed)) {
    error = std::string(key) + ": expected a number from 0 to " + std::to_string(maximum);
    return KeyResult::Bad;
  }
  field = static_cast<T>(parsed);
  return KeyResult::Applied;
}

}  // namespace

// Accepts plain decimal or 0x-prefixed hex and nothing else: signs, spaces and trailing characters
// fail, and a leading zero does not mean octal, so 010 is 10. A bare 0x is too short for the
// prefix branch and fails as decimal, because parsing stops at the x. Values too large for 64 bits
// are reported by from_chars, smaller ones above maximum by the comparison.
bool ParseNumber(std::string_view text, std::uint64_t maximum, std::uint64_t& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  std::uint64_t parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
  if (ec != std::errc{} || end != text.data() + text.size() || parsed > maximum) return false;
  value = parsed;
  return true;
}

// The words are matched exactly, so On or TRUE is refused.
bool ParseSwitch(std::string_view text, bool& value) {
  if (text == "on" || text == "1" || text == "true" || text == "yes") {
    value = true;
    return true;
  }
  if (text == "off" || text == "0" || text == "false" || text == "no") {
    value = false;
    return true;
  }
  return false;
}

KeyResult SetStateValue(BridgeState& state, std::string_view key, std::string_view value, std::string& error) {
  if (key == "vendor-id") return Number(value, state.vendorId, 0xFFFF, key, error);
  if (key == "product-id") return Number(value, state.productId, 0xFFFF, key, error);
  if (key == "revision") return Number(value, state.revision, 0xFFFF, key, error);
  if (key == "traits") return Number(value, state.traits, 0xFFFFFFFF, key, error);
  if (key == "chip-id") return Number(value, state.chipId, 0xFFFF, key, error);
  if (key == "mode-bits") return Number(value, state.modeBits, 0xFF, key, error);
  if (key == "features") return Number(value, state.featureBits, 0xFF, key, error);
  // The limit is 254 and not 255 because the device reports one more than this number, which still
  // has to fit a byte.
  if (key == "samples") return Number(value, state.enrollSamples, 0xFE, key, error);
  if (key == "secure-seed") return Number(value, state.secureSeed, UINT64_MAX, key, error);
  if (key == "capacity") {
    // Parsed into a local first, so that the capacity changes only through SetCapacity.
    std::uint8_t capacity = 0;
    if (Number(value, capacity, 0xFF, key, error) != KeyResult::Applied) return KeyResult::Bad;
    state.SetCapacity(capacity);
    return KeyResult::Applied;
  }
  if (key == "firmware-version") {
    if (ParseVersion(value, state.firmwareVersion)) return KeyResult::Applied;
    error = "firmware-version: expected a.b.c.d (bytes 3 to 0) or a 32-bit number";
    return KeyResult::Bad;
  }
  if (key == "protocol-version") {
    const auto parts = Split(value, '.');
    std::uint64_t major = 0, minor = 0;
    if (parts.size() != 2 || !ParseNumber(parts[0], 0xFF, major) || !ParseNumber(parts[1], 0xFF, minor)) {
      error = "protocol-version: expected major.minor";
      return KeyResult::Bad;
    }
    state.protocolMajor = static_cast<std::uint8_t>(major);
    state.protocolMinor = static_cast<std::uint8_t>(minor);
    return KeyResult::Applied;
  }
  if (key == "block11") {
    if (ParseHexBytes(value, state.versionText)) return KeyResult::Applied;
    error = "block11: expected 16 hex digits";
    return KeyResult::Bad;
  }
  if (key == "block12-head") {
    if (ParseHexBytes(value, state.block12Head)) return KeyResult::Applied;
    error = "block12-head: expected 8 hex digits";
    return KeyResult::Bad;
  }
  if (key == "staged-firmware-version") {
    // The staged version is optional in the state, and it is assigned only after parsing succeeds,
    // so a bad value does not make it present.
    std::uint32_t version = 0;
    if (!ParseVersion(value, version)) {
      error = "staged-firmware-version: expected a.b.c.d (bytes 3 to 0) or a 32-bit number";
      return KeyResult::Bad;
    }
    state.stagedFirmwareVersion = version;
    return KeyResult::Applied;
  }
  if (key == "rom-mode") {
    if (ParseSwitch(value, state.romMode)) return KeyResult::Applied;
    error = "rom-mode: expected on or off";
    return KeyResult::Bad;
  }
  if (key == "slot") return ParseSlot(value, state, error) ? KeyResult::Applied : KeyResult::Bad;
  return KeyResult::Unknown;
}

// Listed in the order a reader needs: capacity stands before the slots, because ParseSlot refuses
// an index beyond the current capacity. A new field needs an entry here and a branch in
// SetStateValue, or it is lost between runs or makes the saved file unreadable.
std::vector<std::pair<std::string, std::string>> StateValues(const BridgeState& state) {
  std::vector<std::pair<std::string, std::string>> values{
      {"vendor-id", Hex(state.vendorId, 4)},
      {"product-id", Hex(state.productId, 4)},
      {"revision", Hex(state.revision, 4)},
      {"traits", Hex(state.traits, 8)},
      {"chip-id", Hex(state.chipId, 4)},
      {"firmware-version", Hex(state.firmwareVersion, 8)},
      {"block11", HexBytes(state.versionText)},
      {"block12-head", HexBytes(state.block12Head)},
      {"mode-bits", Hex(state.modeBits, 2)},
      {"protocol-version", std::to_string(state.protocolMajor) + "." + std::to_string(state.protocolMinor)},
      {"features", Hex(state.featureBits, 2)},
      {"samples", std::to_string(state.enrollSamples)},
      {"capacity", std::to_string(state.capacity)},
      {"rom-mode", state.romMode ? "on" : "off"},
      {"secure-seed", Hex(state.secureSeed, 16)},
  };
  // Written only when present, so reading the file back keeps "none staged" distinct from version
  // 0.
  if (state.stagedFirmwareVersion) values.emplace_back("staged-firmware-version", Hex(*state.stagedFirmwareVersion, 8));
  // Slots equal to a default TemplateSlot are left out, and the index written with each remaining
  // slot keeps its position despite the gaps.
  for (std::size_t i = 0; i < state.slots.size() && i < state.capacity; ++i)
    if (state.slots[i] != TemplateSlot{}) values.emplace_back("slot", FormatSlot(i, state.slots[i]));
  return values;
}

}  // namespace ferrowyn::sim
