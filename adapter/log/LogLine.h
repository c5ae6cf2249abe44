// Formatting a log line into the fixed buffer of a sink or of the dispatcher.
//
// Lines that do not fit are cut at the buffer's size (keeping the terminating zero);
// a cut line that should end in a line feed gets its line feed back as its last
// character, so the next line in a file still starts on a line of its own.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <span>

namespace ferrowyn::adapter {

// vsnprintf into the buffer; returns the number of characters in it (without the zero).
inline std::size_t FormatInto(std::span<char> buffer, bool keepLineFeed, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

inline std::size_t FormatInto(std::span<char> buffer, bool keepLineFeed, const char* format, va_list arguments) {
  const int wanted = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
  if (wanted < 0) {
    buffer[0] = '\0';
    return 0;
  }
  if (static_cast<std::size_t>(wanted) < buffer.size()) return static_cast<std::size_t>(wanted);
  const std::size_t kept = buffer.size() - 1;
  if (keepLineFeed && kept > 0) buffer[kept - 1] = '\n';
  return kept;
}

inline std::size_t FormatLine(std::span<char> buffer, bool keepLineFeed, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

inline std::size_t FormatLine(std::span<char> buffer, bool keepLineFeed, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::size_t length = FormatInto(buffer, keepLineFeed, format, arguments);
  va_end(arguments);
  return length;
}

// printf's %s must never see a null pointer.
inline const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace ferrowyn::adapter
