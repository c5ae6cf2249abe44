// The debugger-output sink (see CDebugOutputLogSink.h).
#include "adapter/log/CDebugOutputLogSink.h"

#include <array>

#include "adapter/log/LogLine.h"
#include "platform/win32/DebugOutput.h"
#include "platform/win32/SystemTime.h"
#include "platform/win32/Win32.h"

using ferrowyn::adapter::FormatLine;
using ferrowyn::adapter::TextOrEmpty;

// Formats each call into a zeroed stack buffer and hands it to OutputDebugStringA, which reads up
// to the terminating zero. Only Write filters: with MaxLevel 2, level 3 returns before the clock
// is read. A Write line too long for the buffer is cut but still ends in its line feed.
void CDebugOutputLogSink::Write(INT level, LPCSTR location, INT line, LPCSTR text) {
  if (level > MaxLevel) return;
  SYSTEMTIME time{};
  GetLocalTime(&time);
  std::array<char, kLineSize> buffer{};
  FormatLine(buffer, true, "[%05d][%05d][%02d:%02d:%02d %03d][%s][%s@%d] %s\n", static_cast<int>(GetCurrentProcessId()),
             static_cast<int>(GetCurrentThreadId()), time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
             TextOrEmpty(Tag), TextOrEmpty(location), line, TextOrEmpty(text));
  OutputDebugStringA(buffer.data());
}

void CDebugOutputLogSink::WriteCount(LPCSTR name, INT count) {
  std::array<char, kLineSize> buffer{};
  // False because this format has no line feed to restore after a cut; a null name gives " count
  // is 5".
  FormatLine(buffer, false, "%s count is %d", TextOrEmpty(name), count);
  OutputDebugStringA(buffer.data());
}

void CDebugOutputLogSink::WriteProgress(INT progress) {
  std::array<char, kLineSize> buffer{};
  FormatLine(buffer, false, "Progress is %d", progress);
  OutputDebugStringA(buffer.data());
}
