// The message formatter: a small printf over argument bytes instead of a va_list.
//
// The arguments arrive as byte strings whose sizes the sender chose, so every conversion
// reads only the bytes its argument has: a number takes its value from the argument's 1,
// 2, 4 or 8 bytes (whatever the conversion letter says), a text stops at its zero or at
// the argument's end. A mismatch prints the bytes instead of guessing.
#include "platform/trace/TraceFormat.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Utf16.h"

namespace ferrowyn::trace {
namespace {

// Turns the argument bytes of one message into text, either by applying a registered format or,
// when there is none, as plain hex digits. FormatMessageText scans the format once from left to
// right and gives each conversion it knows the next argument; Number, NarrowText and WideText
// decode the bytes, and AppendPadded applies flags and width. The size of an argument, not the
// format, decides how many bytes are read. The functions keep no state between calls, but
// TraceMessageVa calls them with the trace state's lock held, so nothing here may take that lock.
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kMaxWidth = 256;

void AppendHex(std::string& out, const std::vector<std::uint8_t>& bytes, bool spaced) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i > 0) out.push_back(' ');
    out.push_back(kHexDigits[bytes[i] >> 4]);
    out.push_back(kHexDigits[bytes[i] & 0xF]);
  }
}

// Works from the last byte down, so the first byte ends up lowest: bytes 34 12 give 0x1234. Other
// sizes, zero included, return false and leave value untouched.
bool ReadUnsigned(const std::vector<std::uint8_t>& bytes, std::uint64_t& value) {
  if (bytes.size() != 1 && bytes.size() != 2 && bytes.size() != 4 && bytes.size() != 8) return false;
  value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return true;
}

// Flips the sign bit, then subtracts it. For one byte, 0xFF becomes 0x7F and then -1, while 0x7F
// becomes 0xFF and then 127. The size must not be 0, which ReadUnsigned has already ruled out.
std::int64_t SignExtend(std::uint64_t value, std::size_t size) {
  if (size >= 8) return static_cast<std::int64_t>(value);
  const std::uint64_t sign = std::uint64_t{1} << (size * 8 - 1);
  return static_cast<std::int64_t>((value ^ sign) - sign);
}

struct Padding {
  bool left = false;
  bool zero = false;
  std::size_t width = 0;
};

// Width counts bytes, not characters, so UTF-8 text beyond ASCII gets fewer blanks. Left alignment
// wins over zero fill, and zeros go behind a minus sign: -5 in width 4 becomes -005.
void AppendPadded(std::string& out, std::string text, const Padding& padding, bool numeric) {
  if (text.size() < padding.width) {
    const std::size_t pad = padding.width - text.size();
    if (padding.left) text.append(pad, ' ');
    else if (padding.zero && numeric) text.insert(text.empty() || text[0] != '-' ? 0 : 1, pad, '0');
    else text.insert(0, pad, ' ');
  }
  out += text;
}

std::string NarrowText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

std::string WideText(const std::vector<std::uint8_t>& bytes) {
  std::u16string text;
  // The i + 1 bound drops an odd last byte and also copes with an empty argument.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text::ToUtf8(text);
}

// One number conversion; conversion is one of u d x X p.
std::string Number(const std::vector<std::uint8_t>& bytes, char conversion) {
  std::uint64_t value = 0;
  if (!ReadUnsigned(bytes, value)) {
    std::string raw = "<";
    AppendHex(raw, bytes, true);
    return raw + ">";
  }
  char buffer[32];
  switch (conversion) {
    case 'd':
      // Only this conversion needs the argument's size again: a single byte FF prints as -1 here
      // but as 255 with u.
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(SignExtend(value, bytes.size())));
      break;
    case 'x': std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value)); break;
    case 'X': std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value)); break;
    case 'p': std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value)); break;
    default: std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value)); break;
  }
  return buffer;
}

}  // namespace

std::string FormatMessageText(std::string_view format, const Arguments& arguments) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    // Keeps the position of the percent sign, so that an unfinished or unknown conversion can be
    // copied out whole.
    const std::size_t start = i++;
    Padding padding;
    for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) {
      if (format[i] == '-') padding.left = true;
      else padding.zero = true;
    }
    // The cap is applied at each digit, so a long width can't overflow: 999 goes 9, 99, 256.
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      padding.width = std::min<std::size_t>(padding.width * 10 + (format[i] - '0'), kMaxWidth);
    if (format.substr(i, 2) == "ll") i += 2;
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    const char conversion = format[i];
    if (conversion == '%') {
      out.push_back('%');
      continue;
    }
    // An unknown conversion takes no argument, so the ones after it still match theirs.
    if (std::string_view("udxXpsS!").find(conversion) == std::string_view::npos) {
      out.append(format.substr(start, i - start + 1));  // not ours: printed as written
      continue;
    }
    if (next >= arguments.size()) {
      out += "<missing>";
      continue;
    }
    const auto& argument = arguments[next++];
    switch (conversion) {
      case 's': AppendPadded(out, NarrowText(argument), padding, false); break;
      case 'S': AppendPadded(out, WideText(argument), padding, false); break;
      case '!': AppendHex(out, argument, true); break;
      default: AppendPadded(out, Number(argument, conversion), padding, true); break;
    }
  }
  return out;
}

std::string HexArguments(const Arguments& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // An empty argument still gets its separator, so it shows up as two blanks in a row.
    if (i > 0) out.push_back(' ');
    AppendHex(out, arguments[i], false);
  }
  return out;
}

std::string GuidText(const GUID& guid) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return buffer;
}

}  // namespace ferrowyn::trace
