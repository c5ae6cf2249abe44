// Account SIDs as text ("S-1-5-21-1111-2222-3333-1001") and as the bytes the identity
// carries: revision 1, the sub-authority count, the 48-bit authority big-endian, then the
// sub-authorities as little-endian u32 values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowyn::tool {

inline constexpr std::size_t kMaxSidSize = 68;

// The bytes of a SID; none for text that is not one (at most 15 sub-authorities).
std::optional<std::vector<std::uint8_t>> ParseSid(std::string_view text);
// The text of SID bytes; none when the bytes are not a whole SID.
std::optional<std::string> FormatSid(std::span<const std::uint8_t> bytes);

}  // namespace ferrowyn::tool
