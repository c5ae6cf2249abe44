// The file sink (see CFileLogSink.h). Results of WriteFile are not tested: a log that
// cannot be written must not change what the library does.
#include "adapter/log/CFileLogSink.h"

#include <array>
#include <string_view>

#include "adapter/log/LogLine.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/SystemTime.h"

using ferrowyn::adapter::FormatLine;
using ferrowyn::adapter::TextOrEmpty;

namespace {

// Keeps one file handle from constructor to destructor and writes text to it by length. File stays
// INVALID_HANDLE_VALUE when no file was opened, and that value is tested before writing. The
// constructor's first line therefore precedes every Write, and the destructor's last line follows
// them.
constexpr std::string_view kFirstLine = ">>>>>>Quorvat Log Start \n";
constexpr std::string_view kLastLine = ">>>>>>End \n\r";

void WriteText(HANDLE file, std::string_view text) {
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

CFileLogSink::CFileLogSink(LPCSTR fileName, BOOL enable, INT minLevel)
    : File(INVALID_HANDLE_VALUE), MinLevel(minLevel) {
  if (fileName == nullptr || enable == 0) return;
  // CREATE_NEW fails on an existing name, leaving File invalid; FILE_SHARE_READ lets others read
  // the log while it is open.
  File = CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File != INVALID_HANDLE_VALUE) WriteText(File, kFirstLine);
}

CFileLogSink::~CFileLogSink() {
  if (File == INVALID_HANDLE_VALUE) return;
  WriteText(File, kLastLine);
  CloseHandle(File);
  File = INVALID_HANDLE_VALUE;
}

void CFileLogSink::Write(INT level, LPCSTR location, INT line, LPCSTR text) {
  // Higher levels pass, the reverse of the debugger sink: with MinLevel 2, level 1 is dropped.
  if (level < MinLevel || File == INVALID_HANDLE_VALUE) return;
  SYSTEMTIME time{};
  GetLocalTime(&time);
  std::array<char, kLineSize> buffer{};
  const std::size_t length =
      FormatLine(buffer, true, "[%05d][%05d][%02d:%02d:%02d %03d][%s@%d] %s\n", static_cast<int>(GetCurrentProcessId()),
                 static_cast<int>(GetCurrentThreadId()), time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                 TextOrEmpty(location), line, TextOrEmpty(text));
  // The length leaves out the terminating zero: a line cut to the 1024-byte buffer writes 1023
  // bytes, line feed last.
  WriteText(File, {buffer.data(), length});
}
