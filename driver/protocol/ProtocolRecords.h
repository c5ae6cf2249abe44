// The data phases that the protocol object builds itself, in device format: the connect
// and reconnect data of the secure connection and the host-bound commit data.
//
// Each record is written field by field into a byte array of its size, so its layout does
// not depend on the host's alignment; the offsets below are the device's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/LittleEndian.h"

// ConnectData, the 101 OUT bytes of 85/01: u16 32, the host random, u16 65, the host
// public key (an uncompressed P-256 point).
struct ConnectData {
  static constexpr std::size_t kRandomLengthOffset = 0;
  static constexpr std::size_t kRandomOffset = 2;
  static constexpr std::size_t kRandomSize = 32;
  static constexpr std::size_t kKeyLengthOffset = kRandomOffset + kRandomSize;
  static constexpr std::size_t kKeyOffset = kKeyLengthOffset + 2;
  static constexpr std::size_t kKeySize = 65;
  static constexpr std::size_t kSize = kKeyOffset + kKeySize;

  static std::array<std::uint8_t, kSize> Encode(std::span<const std::uint8_t, kRandomSize> random,
                                                std::span<const std::uint8_t, kKeySize> key) {
    std::array<std::uint8_t, kSize> bytes{};
    ferrowyn::le::Store16(bytes, kRandomLengthOffset, kRandomSize);
    std::copy(random.begin(), random.end(), bytes.begin() + kRandomOffset);
    ferrowyn::le::Store16(bytes, kKeyLengthOffset, kKeySize);
    std::copy(key.begin(), key.end(), bytes.begin() + kKeyOffset);
    return bytes;
  }
};
static_assert(ConnectData::kKeyLengthOffset == 34 && ConnectData::kKeyOffset == 36 && ConnectData::kSize == 101);

// ReconnectData, the 34 OUT bytes of 85/03: u16 32, the host random.
struct ReconnectData {
  static constexpr std::size_t kRandomLengthOffset = 0;
  static constexpr std::size_t kRandomOffset = 2;
  static constexpr std::size_t kRandomSize = 32;
  static constexpr std::size_t kSize = kRandomOffset + kRandomSize;

  static std::array<std::uint8_t, kSize> Encode(std::span<const std::uint8_t, kRandomSize> random) {
    std::array<std::uint8_t, kSize> bytes{};
    ferrowyn::le::Store16(bytes, kRandomLengthOffset, kRandomSize);
    std::copy(random.begin(), random.end(), bytes.begin() + kRandomOffset);
    return bytes;
  }
};
static_assert(ReconnectData::kSize == 34);

// HostBoundCommitData, the 49 OUT bytes of both commits on a host-bound device: the
// caller's 32 identity bytes, then the host slot, then the host id.
struct HostBoundCommitData {
  static constexpr std::size_t kIdentityOffset = 0;
  static constexpr std::size_t kIdentitySize = 32;
  static constexpr std::size_t kHostSlotOffset = 32;
  static constexpr std::size_t kHostIdOffset = 33;
  static constexpr std::size_t kHostIdSize = 16;
  static constexpr std::size_t kSize = kHostIdOffset + kHostIdSize;

  static std::array<std::uint8_t, kSize> Encode(std::span<const std::uint8_t, kIdentitySize> identity,
                                                std::uint8_t hostSlot,
                                                std::span<const std::uint8_t, kHostIdSize> hostId) {
    std::array<std::uint8_t, kSize> bytes{};
    std::copy(identity.begin(), identity.end(), bytes.begin() + kIdentityOffset);
    bytes[kHostSlotOffset] = hostSlot;
    std::copy(hostId.begin(), hostId.end(), bytes.begin() + kHostIdOffset);
    return bytes;
  }
};
static_assert(HostBoundCommitData::kHostSlotOffset == HostBoundCommitData::kIdentitySize);
static_assert(HostBoundCommitData::kSize == 49);
