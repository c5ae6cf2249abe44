// The bridge's wire records, read and written byte by byte (little-endian): the 12-byte
// command block the host writes to bulk OUT, and the 5-byte status block the device sends
// on bulk IN after the data phase.
//
// Command block: 0 class and direction (0x05 device, 0x06 firmware update; +0x80 when OUT
// data follows, +0x40 when IN data follows), 1 opcode, 2 and 3 parameter bytes, 4..5 zero,
// 6..9 u32 parameter, 10..11 u16 data length. Status block: 0 status (0 success),
// 1..4 u32 detail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ferrowyn::sim {

inline std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}
inline void WriteU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void WriteU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::uint8_t kClassDevice = 0x05;
constexpr std::uint8_t kClassFirmware = 0x06;
constexpr std::uint8_t kDirectionOut = 0x80;
constexpr std::uint8_t kDirectionIn = 0x40;

namespace command_block {
constexpr std::size_t kClass = 0;
constexpr std::size_t kOpcode = 1;
constexpr std::size_t kParameter2 = 2;
constexpr std::size_t kParameter3 = 3;
constexpr std::size_t kReserved = 4;
constexpr std::size_t kParameter = 6;
constexpr std::size_t kLength = 10;
constexpr std::size_t kSize = 12;
static_assert(kParameter == kReserved + 2 && kLength == kParameter + 4 && kSize == kLength + 2);
}  // namespace command_block

namespace status_block {
constexpr std::size_t kStatus = 0;
constexpr std::size_t kDetail = 1;
constexpr std::size_t kSize = 5;
static_assert(kSize == kDetail + 4);
}  // namespace status_block

struct CommandBlock {
  std::uint8_t classByte = 0;
  std::uint8_t opcode = 0;
  std::uint8_t p2 = 0;
  std::uint8_t p3 = 0;
  std::uint16_t reserved = 0;
  std::uint32_t parameter = 0;
  std::uint16_t length = 0;

  std::uint8_t BaseClass() const { return classByte & 0x3F; }
  bool OutData() const { return (classByte & kDirectionOut) != 0; }
  bool InData() const { return (classByte & kDirectionIn) != 0; }
  bool operator==(const CommandBlock&) const = default;
};

inline CommandBlock DecodeCommandBlock(std::span<const std::uint8_t, command_block::kSize> bytes) {
  using namespace command_block;
  return {bytes[kClass],          bytes[kOpcode],           bytes[kParameter2], bytes[kParameter3],
          ReadU16(bytes, kReserved), ReadU32(bytes, kParameter), ReadU16(bytes, kLength)};
}

inline std::array<std::uint8_t, command_block::kSize> EncodeCommandBlock(const CommandBlock& block) {
  using namespace command_block;
  std::array<std::uint8_t, kSize> bytes{};
  bytes[kClass] = block.classByte;
  bytes[kOpcode] = block.opcode;
  bytes[kParameter2] = block.p2;
  bytes[kParameter3] = block.p3;
  WriteU16(bytes, kReserved, block.reserved);
  WriteU32(bytes, kParameter, block.parameter);
  WriteU16(bytes, kLength, block.length);
  return bytes;
}

// The block a host sends for a command, as tests and host-side helpers build it.
inline std::array<std::uint8_t, command_block::kSize> MakeCommandBlock(std::uint8_t classByte, std::uint8_t opcode,
                                                                       std::uint8_t p2 = 0, std::uint8_t p3 = 0,
                                                                       std::uint32_t parameter = 0,
                                                                       std::uint16_t length = 0) {
  return EncodeCommandBlock({classByte, opcode, p2, p3, 0, parameter, length});
}

inline std::array<std::uint8_t, status_block::kSize> EncodeStatusBlock(std::uint8_t status, std::uint32_t detail) {
  std::array<std::uint8_t, status_block::kSize> bytes{};
  bytes[status_block::kStatus] = status;
  WriteU32(bytes, status_block::kDetail, detail);
  return bytes;
}

}  // namespace ferrowyn::sim
