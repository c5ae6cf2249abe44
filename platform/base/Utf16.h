// UTF-16 text helpers. WCHAR is char16_t here, so the C library's wide functions (which
// work on 4-byte wchar_t on Linux) cannot be used for the system's texts; these small
// helpers do the few things the code needs, and convert to UTF-8 at the edge to Linux.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

namespace ferrowyn::text {

// Length in characters of a zero-terminated wide text (0 for null).
std::size_t WideLength(const WCHAR* text);
// Compares two zero-terminated wide texts; null equals only null.
bool WideEquals(const WCHAR* a, const WCHAR* b);
// Copies at most capacity - 1 characters and always terminates (when capacity > 0).
void WideCopy(WCHAR* destination, std::size_t capacity, std::u16string_view source);

std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);
inline std::string ToUtf8(const WCHAR* text) {
  return text ? ToUtf8(std::u16string_view(text, WideLength(text))) : std::string();
}

}  // namespace ferrowyn::text
