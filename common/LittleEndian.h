// Little-endian readers and writers for the byte layouts of the wire records.
//
// Records are written into and read from byte buffers field by field at their offsets, so
// the code never depends on the host's byte order or on a buffer's alignment. Each call
// touches only the bytes of its field; the caller has checked that the field lies inside
// the buffer (a debug build stops when it does not).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ferrowyn::le {

inline void Store16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t value) {
  assert(at + 2 <= out.size());
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void Store32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
  assert(at + 4 <= out.size());
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint16_t Load16(std::span<const std::uint8_t> in, std::size_t at) {
  assert(at + 2 <= in.size());
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

inline std::uint32_t Load32(std::span<const std::uint8_t> in, std::size_t at) {
  assert(at + 4 <= in.size());
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
  return value;
}

}  // namespace ferrowyn::le
