// Hexadecimal text for the tool's byte arguments and output lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowyn::tool {

// Pairs of hex digits; blanks, ':' and '-' between pairs are ignored. None on a bad digit
// or an odd count.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);
// Upper-case hex digits, no separators.
std::string FormatHex(std::span<const std::uint8_t> bytes);
// "0x" and eight upper-case digits.
std::string FormatHex32(std::uint32_t value);

}  // namespace ferrowyn::tool
