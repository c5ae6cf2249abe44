// The hardware-ID multi-string and the USB identifiers read from it.
//
// The property's bytes come from outside the driver: the walk never passes the returned
// length nor the buffer's capacity, and a string the bytes end without a terminator stops
// at the end of the bytes.
#include "driver/device/HardwareId.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

std::optional<unsigned> HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return static_cast<unsigned>(c - u'0');
  if (c >= u'a' && c <= u'f') return static_cast<unsigned>(c - u'a' + 10);
  if (c >= u'A' && c <= u'F') return static_cast<unsigned>(c - u'A' + 10);
  return std::nullopt;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// The unsigned hexadecimal number at the start of `text`, after optional blanks and an
// optional "0x"; the characters after the digits are ignored. A number too large for 32
// bits reads as 0xFFFFFFFF, as the C library's conversion saturates. None without a digit.
std::optional<std::uint32_t> ParseHexNumber(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (text.size() - at >= 3 && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
      HexDigit(text[at + 2]))
    at += 2;
  std::uint64_t value = 0;
  bool digits = false;
  for (; at < text.size(); ++at) {
    const std::optional<unsigned> digit = HexDigit(text[at]);
    if (!digit) break;
    digits = true;
    value = std::min<std::uint64_t>(value * 16 + *digit, 0xFFFFFFFFu);
  }
  if (!digits) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void SplitMultiSz(HardwareIdTable& list) {
  list.Strings.clear();
  if (list.Length == 0 || !list.Buffer) return;
  const std::size_t bytes = std::min(list.Length, list.Capacity);
  const std::u16string_view all(list.Buffer.get(), bytes / sizeof(WCHAR));
  std::size_t position = 0;
  while (position < all.size()) {
    std::size_t end = all.find(u'\0', position);
    if (end == std::u16string_view::npos) end = all.size();
    if (end > position) list.Strings.emplace_back(all.substr(position, end - position));
    position = end + 1;
  }
}

bool ParseHardwareIdField(const HardwareIdTable& list, std::u16string_view key, USHORT& out) {
  bool keySeen = false;
  bool numberRead = false;
  for (const std::u16string& id : list.Strings) {
    const std::vector<std::u16string> parts = SplitByRegex(id, u"&");
    const auto part = std::find_if(parts.begin(), parts.end(),
                                   [key](const std::u16string& p) { return p.find(key) != std::u16string::npos; });
    if (part == parts.end()) continue;
    keySeen = true;
    const std::vector<std::u16string> pieces = SplitByRegex(*part, u"_");
    if (pieces.size() < 2) continue;
    const std::optional<std::uint32_t> number = ParseHexNumber(pieces[1]);
    if (!number) continue;
    out = static_cast<USHORT>(*number & 0xFFFF);
    numberRead = true;
  }
  return !keySeen || numberRead;
}

std::vector<std::u16string> SplitByRegex(std::u16string_view text, std::u16string_view pattern) {
  std::vector<std::u16string> pieces;
  if (text.empty()) return pieces;
  if (pattern.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t match = text.find(pattern); match != std::u16string_view::npos;
       match = text.find(pattern, start)) {
    pieces.emplace_back(text.substr(start, match - start));
    start = match + pattern.size();
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}
