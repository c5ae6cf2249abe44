// SID text and bytes.
#include "host/ferrowyn/SidText.h"

#include <charconv>

namespace ferrowyn::tool {
namespace {

constexpr std::size_t kMaxSubAuthorities = 15;
constexpr std::uint64_t kMaxAuthority = 0xFFFFFFFFFFFFull;

bool Number(std::string_view text, std::uint64_t maximum, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && value <= maximum;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseSid(std::string_view text) {
  if (!text.starts_with("S-1-")) return std::nullopt;
  text.remove_prefix(4);
  std::vector<std::uint64_t> parts;
  while (true) {
    const std::size_t dash = text.find('-');
    std::uint64_t value = 0;
    if (!Number(text.substr(0, dash), parts.empty() ? kMaxAuthority : 0xFFFFFFFFu, value)) return std::nullopt;
    parts.push_back(value);
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  const std::size_t count = parts.size() - 1;
  if (count > kMaxSubAuthorities) return std::nullopt;
  std::vector<std::uint8_t> bytes{1, static_cast<std::uint8_t>(count)};
  for (int shift = 40; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(parts[0] >> shift));
  for (std::size_t i = 1; i < parts.size(); ++i)
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(parts[i] >> (8 * b)));
  return bytes;
}

std::optional<std::string> FormatSid(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || bytes[0] != 1 || bytes[1] > kMaxSubAuthorities || bytes.size() < 8 + 4u * bytes[1])
    return std::nullopt;
  std::uint64_t authority = 0;
  for (std::size_t i = 2; i < 8; ++i) authority = authority << 8 | bytes[i];
  std::string text = "S-1-" + std::to_string(authority);
  for (std::size_t i = 0; i < bytes[1]; ++i) {
    std::uint32_t part = 0;
    for (std::size_t b = 0; b < 4; ++b) part |= static_cast<std::uint32_t>(bytes[8 + 4 * i + b]) << (8 * b);
    text += "-" + std::to_string(part);
  }
  return text;
}

}  // namespace ferrowyn::tool
