// The two records that frame every command on the bulk pipes.
//
// A command is a 12-byte CommandBlock written to bulk OUT, an optional data phase (OUT
// data written, or IN data read), and a 5-byte StatusBlock read from bulk IN. The block
// says what follows: byte 0 carries the command class (0x05 device, 0x06 firmware update)
// plus 0x80 for an OUT data phase or 0x40 for an IN data phase, and bytes 10 and 11 the
// data length. The status byte is 0 on success; the four detail bytes are the device's
// and are only traced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/LittleEndian.h"

constexpr std::uint8_t kCommandClassDevice = 0x05;
constexpr std::uint8_t kCommandClassFirmware = 0x06;
constexpr std::uint8_t kCommandDataOut = 0x80;
constexpr std::uint8_t kCommandDataIn = 0x40;

struct CommandBlock {
  // Wire layout.
  static constexpr std::size_t kClassOffset = 0;
  static constexpr std::size_t kOpcodeOffset = 1;
  static constexpr std::size_t kParameter2Offset = 2;
  static constexpr std::size_t kParameter3Offset = 3;
  static constexpr std::size_t kReservedOffset = 4;   // two zero bytes
  static constexpr std::size_t kParameterOffset = 6;  // u32
  static constexpr std::size_t kLengthOffset = 10;    // u16
  static constexpr std::size_t kSize = 12;

  std::uint8_t ClassAndDirection = 0;
  std::uint8_t Opcode = 0;
  std::uint8_t Parameter2 = 0;
  std::uint8_t Parameter3 = 0;
  std::uint32_t Parameter = 0;   // image offset of a download chunk, else 0
  std::uint32_t DataLength = 0;  // sent as its low 16 bits

  std::array<std::uint8_t, kSize> Encode() const {
    std::array<std::uint8_t, kSize> bytes{};  // cleared before the fields are set
    bytes[kClassOffset] = ClassAndDirection;
    bytes[kOpcodeOffset] = Opcode;
    bytes[kParameter2Offset] = Parameter2;
    bytes[kParameter3Offset] = Parameter3;
    ferrowyn::le::Store32(bytes, kParameterOffset, Parameter);
    ferrowyn::le::Store16(bytes, kLengthOffset, static_cast<std::uint16_t>(DataLength & 0xFFFF));
    return bytes;
  }
};
static_assert(CommandBlock::kReservedOffset == CommandBlock::kParameter3Offset + 1);
static_assert(CommandBlock::kParameterOffset == CommandBlock::kReservedOffset + 2);
static_assert(CommandBlock::kLengthOffset == CommandBlock::kParameterOffset + 4);
static_assert(CommandBlock::kSize == CommandBlock::kLengthOffset + 2 && CommandBlock::kSize == 12);

struct StatusBlock {
  static constexpr std::size_t kStatusOffset = 0;
  static constexpr std::size_t kDetailOffset = 1;  // u32
  static constexpr std::size_t kSize = 5;

  std::uint8_t Status = 0;
  std::uint32_t Detail = 0;

  static StatusBlock Decode(std::span<const std::uint8_t, kSize> bytes) {
    return {bytes[kStatusOffset], ferrowyn::le::Load32(bytes, kDetailOffset)};
  }
};
static_assert(StatusBlock::kSize == StatusBlock::kDetailOffset + 4 && StatusBlock::kSize == 5);
