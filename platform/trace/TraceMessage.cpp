// The message sink: TraceMessage records every message of an enabled provider in the
// in-memory capture and, while the default session prints, writes one line to stderr.
//
// A line reads "[trace] <provider> #<number> L<level>: <text>", the provider by its short
// name when it registered one, else by its control GUID. Messages whose level is not
// known (no registered format) are printed whatever the session level.
#include <cstdio>

#include "platform/base/Status.h"
#include "platform/trace/TraceFormat.h"
#include "platform/trace/TraceState.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::trace {

void RegisterMessageFormat(const GUID& messageGuid, USHORT messageNumber, UCHAR level, const char* format) {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  const MessageKey key{messageGuid, messageNumber};
  if (format) state.formats[key] = MessageFormat{level, format};
  else state.formats.erase(key);
}

std::vector<Record> Captured() {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  return {state.captured.begin(), state.captured.end()};
}

void ClearCaptured() {
  TraceState& state = State();
  std::lock_guard guard(state.lock);
  state.captured.clear();
}

}  // namespace ferrowyn::trace

using namespace ferrowyn::trace;

ULONG TraceMessage(TRACEHANDLE logger, ULONG messageFlags, LPCGUID messageGuid, ULONG messageNumber, ...) {
  va_list arguments;
  va_start(arguments, messageNumber);
  const ULONG result =
      TraceMessageVa(logger, messageFlags, messageGuid, static_cast<USHORT>(messageNumber), arguments);
  va_end(arguments);
  return result;
}

ULONG TraceMessageVa(TRACEHANDLE logger, ULONG messageFlags, LPCGUID messageGuid, USHORT messageNumber,
                     va_list arguments) {
  Record record{};
  record.messageGuid = messageGuid ? *messageGuid : GUID{};
  record.number = messageNumber;
  record.flags = messageFlags;
  std::size_t total = 0;
  for (;;) {
    const void* data = va_arg(arguments, const void*);
    if (!data) break;
    const std::size_t length = va_arg(arguments, std::size_t);
    total += length;
    if (length > kMaxArgumentBytes || total > kMaxArgumentBytes) return ERROR_INVALID_PARAMETER;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    record.arguments.emplace_back(bytes, bytes + length);
  }
  record.timeMs = ferrowyn::clock::NowMs();
  record.threadId = GetCurrentThreadId();

  TraceState& state = State();
  std::string line;
  {
    std::lock_guard guard(state.lock);
    const Provider* provider = state.ProviderOfLogger(logger);
    if (!provider) return ERROR_INVALID_HANDLE;
    record.controlGuid = provider->controlGuid;
    auto format = state.formats.find(MessageKey{record.messageGuid, messageNumber});
    if (format != state.formats.end()) {
      record.level = format->second.level;
      record.text = FormatMessageText(format->second.format, record.arguments);
    } else {
      record.text = HexArguments(record.arguments);
    }
    const UCHAR printLevel = state.defaultLevel;
    if (printLevel > 0 && record.level <= printLevel) {
      auto name = state.providerNames.find(record.controlGuid);
      const std::string provider = name != state.providerNames.end() ? name->second : GuidText(record.controlGuid);
      line = "[trace] " + provider + " #" + std::to_string(messageNumber) + " L" + std::to_string(record.level) +
             ": " + record.text + "\n";
    }
    if (state.captured.size() >= kCapturedRecords) state.captured.pop_front();
    state.captured.push_back(std::move(record));
  }
  if (!line.empty()) std::fputs(line.c_str(), stderr);
  return ERROR_SUCCESS;
}
