// Device-level steps a host takes against the bridge, built from single exchanges: touch
// the sensor (a capture with a finger), accept the sample, enrol a slot, identify. Each
// step asserts nothing but returns what the device answered.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/Bridge.h"
#include "tests/sim/HostSide.h"

namespace ferrowyn::sim::testing {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kIdentifyPurpose = 2;
constexpr std::uint8_t kEnrolPurpose = 4;
constexpr std::uint8_t kUnlocked = 2;

inline HostExchange Command(Bridge& bridge, std::uint8_t classByte, std::uint8_t opcode, std::uint8_t p2 = 0,
                            std::uint8_t p3 = 0, std::uint16_t length = 0, const Bytes& out = {}) {
  return Exchange(bridge, MakeCommandBlock(classByte, opcode, p2, p3, 0, length), out);
}

// A capture of the purpose with the finger on the sensor, polled until captured.
inline void Touch(Bridge& bridge, std::uint8_t purpose, const Finger& finger = {}) {
  Command(bridge, 0x05, 0x05, purpose);
  bridge.PlaceFinger(finger);
  for (int poll = 0; poll < 8; ++poll)
    if (Command(bridge, 0x45, 0x06, purpose, 0, 5).in.at(0) == 0) break;
  bridge.LiftFinger();
}

// Touch and 45/08: the 9-byte sample result.
inline HostExchange Sample(Bridge& bridge, std::uint8_t purpose, const Finger& finger = {}) {
  Touch(bridge, purpose, finger);
  return Command(bridge, 0x45, 0x08, purpose, 0, 9);
}

// A raw secure identifier whose bytes all differ from zero.
inline Bytes SecureId(std::uint8_t first) {
  Bytes identity(32);
  for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(first + i);
  return identity;
}

// HostBoundCommitData: identity, host slot, host id.
inline Bytes HostBoundCommit(const Bytes& identity, std::uint8_t hostSlot, std::uint8_t hostIdByte) {
  Bytes data = identity;
  data.push_back(hostSlot);
  data.resize(49, hostIdByte);
  return data;
}

// 05/20, every sample of the finger, 85/21: the commit's exchange.
inline HostExchange Enrol(Bridge& bridge, std::uint8_t slot, const Bytes& commitData, std::uint8_t subFactor = 1,
                          const Finger& finger = {}) {
  Command(bridge, 0x05, 0x20, slot);
  for (std::uint8_t i = 0; i < bridge.State().enrollSamples; ++i) Sample(bridge, kEnrolPurpose, finger);
  return Command(bridge, 0x85, 0x21, subFactor, 0, static_cast<std::uint16_t>(commitData.size()), commitData);
}

// A touch for identification, its sample accepted, then 45/22.
inline HostExchange Identify(Bridge& bridge, const Finger& finger, std::uint8_t hostSlot = 0,
                             std::uint8_t lockCode = kUnlocked) {
  Sample(bridge, kIdentifyPurpose, finger);
  return Command(bridge, 0x45, 0x22, hostSlot, lockCode, 42);
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace ferrowyn::sim::testing
