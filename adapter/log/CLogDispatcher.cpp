// The debug log's dispatcher (see CLogDispatcher.h).
#include "adapter/log/CLogDispatcher.h"

#include <array>
#include <cstdarg>

#include "adapter/log/LogLine.h"

CLogDispatcherBase::~CLogDispatcherBase() {
  std::lock_guard guard(Lock);
  // In list order, each through its virtual destructor.
  while (!Sinks.empty()) Sinks.pop_front();
}

CLogDispatcher& CLogDispatcher::Instance() {
  // Built on the first call; its destructor is registered with the exit-time list of
  // this library, which runs when the library is unloaded.
  static CLogDispatcher instance;
  return instance;
}

void CLogDispatcher::AddSink(std::unique_ptr<CLogSink> sink) {
  if (!sink) return;
  std::lock_guard guard(Lock);
  Sinks.push_back(std::move(sink));
}

std::size_t CLogDispatcher::SinkCount() {
  std::lock_guard guard(Lock);
  return Sinks.size();
}

void CLogDispatcher::Log(INT level, LPCSTR location, INT line, LPCSTR format, ...) {
  std::array<char, kLineSize> text{};
  if (format != nullptr) {
    va_list arguments;
    va_start(arguments, format);
    ferrowyn::adapter::FormatInto(text, false, format, arguments);
    va_end(arguments);
  }
  std::lock_guard guard(Lock);
  for (const auto& sink : Sinks) sink->Write(level, location, line, text.data());
}

void CLogDispatcher::Count(LPCSTR name, INT count) {
  std::lock_guard guard(Lock);
  for (const auto& sink : Sinks) sink->WriteCount(name, count);
}

void CLogDispatcher::Progress(INT progress) {
  std::lock_guard guard(Lock);
  for (const auto& sink : Sinks) sink->WriteProgress(progress);
}
