// The debugger output capture (see DebugOutput.h).
#include "platform/win32/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace ferrowyn::win32 {
namespace {

// The cap is checked after each append and under the same lock, so the 4097th string pushes out
// the first and a reader sees at most 4096.
constexpr std::size_t kKeptLines = 4096;

struct Capture {
  std::mutex lock;
  std::deque<std::string> lines;
  // Evaluated once, when the capture is first used; changing the variable later has no effect.
  const bool echo = [] {
    const char* value = std::getenv("FERROWYN_DEBUG_OUTPUT");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
  }();
};

// Never destroyed: a library may still write from its exit-time teardown.
Capture& TheCapture() {
  static Capture* capture = new Capture;
  return *capture;
}

}  // namespace

std::vector<std::string> DebugOutputLines() {
  Capture& capture = TheCapture();
  std::lock_guard guard(capture.lock);
  // The copy is complete before the guard releases the lock, so the caller can walk it while other
  // threads keep writing.
  return {capture.lines.begin(), capture.lines.end()};
}

void ClearDebugOutput() {
  Capture& capture = TheCapture();
  std::lock_guard guard(capture.lock);
  capture.lines.clear();
}

}  // namespace ferrowyn::win32

void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  auto& capture = ferrowyn::win32::TheCapture();
  std::lock_guard guard(capture.lock);
  capture.lines.emplace_back(text);
  if (capture.lines.size() > ferrowyn::win32::kKeptLines) capture.lines.pop_front();
  // Echoing under the lock keeps standard error in the stored order; fputs adds no line break.
  if (capture.echo) std::fputs(text, stderr);
}
