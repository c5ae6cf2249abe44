// Helpers and fixed keys shared by the SDCP tests.
//
// The two fixed P-256 key pairs come from published vectors, so every value derived from
// them can be checked against an independent implementation: the host key is the P-256
// key of RFC 6979 A.2.5, the device key the first IUT key of the NIST CAVS ECC CDH P-256
// vectors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdcp/Sdcp.h"

namespace sdcp_test {

using ByteVector = std::vector<std::uint8_t>;

inline ByteVector Hex(std::string_view text) {
  ByteVector bytes;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
  }
  return bytes;
}

inline std::string ToHex(const std::uint8_t* data, std::size_t length) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}
inline std::string ToHex(const ByteVector& bytes) { return ToHex(bytes.data(), bytes.size()); }

inline ByteVector Text(std::string_view text) { return {text.begin(), text.end()}; }

inline ByteVector Concat(std::initializer_list<ByteVector> pieces) {
  ByteVector all;
  for (const ByteVector& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

// count bytes first, first + step, ... (mod 256): recognisable, reproducible test data.
inline ByteVector Pattern(std::size_t count, std::uint8_t first = 0, std::uint8_t step = 1) {
  ByteVector bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * step);
  return bytes;
}

// RFC 6979 A.2.5.
inline const ByteVector kHostPrivate = Hex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
inline const ByteVector kHostPublic =
    Hex("0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
        "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299");
// NIST CAVS ECC CDH, P-256, COUNT = 0 (dIUT, QIUT).
inline const ByteVector kDevicePrivate = Hex("7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534");
inline const ByteVector kDevicePublic =
    Hex("04ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b230"
        "28af61281fd35e2fa7002523acc85a429cb06ee6648325389f59edfce1405141");

}  // namespace sdcp_test
