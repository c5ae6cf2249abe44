// TraceHexDump: byte buffers as lines of sixteen "%02X " groups, each line one message.

#include "adapter/entry/AdapterConventions.h"
#include "adapter/entry/AdapterTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x0d4c7b21, 0x96e3, 0x4a0f, {0xb8, 0x5d, 0x27, 0x61, 0xe9, 0x3a, 0xc4, 0x10}};
constexpr std::size_t kLineRoom = 4096;  // wide characters
constexpr LONG kBytesPerLine = 16;

// Appends "%02X " within the room left; returns the characters written.
std::size_t AppendHexByte(WCHAR* at, std::size_t room, BYTE value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const WCHAR group[3] = {static_cast<WCHAR>(kDigits[value >> 4]), static_cast<WCHAR>(kDigits[value & 0xF]), u' '};
  std::size_t written = 0;
  // Keep one character for the terminating zero, as a bounded print does.
  while (written < 3 && written + 1 < room) {
    at[written] = group[written];
    ++written;
  }
  return written;
}
}  // namespace

void TraceHexDump(const BYTE* bytes, LONG count) {
  if (bytes == nullptr || count <= 0) return;
  auto* line = static_cast<WCHAR*>(AdapterHeapAlloc(kLineRoom * sizeof(WCHAR)));
  if (line == nullptr) {
    ADAPTER_TRACE_ERROR(1, "TraceHexDump: no memory for the line buffer");
    return;
  }
  std::size_t used = 0;
  for (LONG i = 0; i < count; ++i) {
    used += AppendHexByte(line + used, kLineRoom - used, bytes[i]);
    if ((i + 1) % kBytesPerLine == 0) {
      line[used] = u'\0';
      ADAPTER_TRACE_INFO(2, "%S", static_cast<const WCHAR*>(line));
      used = 0;
    }
  }
  if (used != 0) {
    line[used] = u'\0';
    ADAPTER_TRACE_INFO(3, "%S", static_cast<const WCHAR*>(line));
  }
  AdapterHeapFree(line);
}
