// Fingers as the simulated sensor tells them apart.
//
// A finger is a number. An enrolment keeps the number of the finger it was taken from in
// its template slot, and an identification matches the finger on the sensor against those
// numbers. A slot that holds no number (set up by hand or by an older state file) answers
// to the finger numbered SlotFinger(index). Tests and the tool say which finger touches
// with a Finger: the default finger, the finger of a slot, an unknown finger or a number.
#pragma once

#include <cstdint>

namespace ferrowyn::sim {

using FingerId = std::uint32_t;

constexpr FingerId kNoFinger = 0;       // a slot without a recorded finger; an empty sensor
constexpr FingerId kDefaultFinger = 1;  // the finger of PlaceFinger() without argument

// The finger a slot without a recorded finger answers to, and the one that Finger::OfSlot
// places for a free slot (so enrolling that finger into the slot keeps the relation).
constexpr FingerId SlotFinger(std::uint8_t slot) { return 0x100u + slot; }

// Which finger touches the sensor; resolved to a number when it is placed.
struct Finger {
  enum class Kind : std::uint8_t { Default, OfSlot, Unknown, Number };
  Kind kind = Kind::Default;
  std::uint8_t slot = 0;  // Kind::OfSlot
  FingerId number = 0;    // Kind::Number

  // The finger enrolled in the slot (SlotFinger(slot) when the slot holds none).
  static constexpr Finger OfSlot(std::uint8_t slot) { return {Kind::OfSlot, slot, 0}; }
  // A finger that no template slot holds.
  static constexpr Finger Unknown() { return {Kind::Unknown, 0, 0}; }
  static constexpr Finger WithNumber(FingerId number) { return {Kind::Number, 0, number}; }

  bool operator==(const Finger&) const = default;
};

}  // namespace ferrowyn::sim
