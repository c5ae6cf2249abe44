// The console session and its lock state, as the WTS query functions report them, and
// the buffers the query hands out.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/base/Faults.h"
#include "platform/win32/SystemInternals.h"
#include "platform/win32/Win32.h"

namespace {

// Answers session queries from the configured console session and tracks each buffer it hands out.
// A query allocates through NewBuffer, which records the address in a locked set; WTSFreeMemory
// removes it again, and the set's size is the leak count.
struct Buffers {
  std::mutex lock;
  std::set<void*> outstanding;
};

Buffers& WtsBuffers() {
  // Never deleted, so the set and its mutex stay usable during static destruction at process exit.
  static Buffers* buffers = new Buffers;
  return *buffers;
}

void* NewBuffer(std::size_t bytes) {
  void* memory = std::calloc(1, bytes);
  if (!memory) return nullptr;
  std::lock_guard guard(WtsBuffers().lock);
  WtsBuffers().outstanding.insert(memory);
  return memory;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

DWORD WTSGetActiveConsoleSessionId() { return ferrowyn::win32::ConsoleSession(); }

BOOL WTSQuerySessionInformationW(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass, LPWSTR* buffer,
                                 DWORD* bytesReturned) {
  using ferrowyn::win32::WtsQueryAnswer;
  // Cleared before the first check, so every failure below leaves null and 0 in whichever out
  // arguments were given.
  if (buffer) *buffer = nullptr;
  if (bytesReturned) *bytesReturned = 0;
  if (auto fault = ferrowyn::faults::Fail("WTSQuerySessionInformationW")) return Fail(static_cast<DWORD>(*fault));
  if (server != WTS_CURRENT_SERVER_HANDLE) return Fail(ERROR_INVALID_HANDLE);
  if (!buffer || !bytesReturned) return Fail(ERROR_INVALID_PARAMETER);
  if (infoClass != WTSSessionInfoEx) return Fail(ERROR_NOT_SUPPORTED);
  const DWORD console = ferrowyn::win32::ConsoleSession();
  // Without the first test, a sessionId of 0xFFFFFFFF would match the value that means no console
  // session.
  if (console == WTS_NO_CONSOLE_SESSION || sessionId != console) return Fail(ERROR_FILE_NOT_FOUND);

  const ferrowyn::win32::detail::WtsAnswerConfig answer = ferrowyn::win32::detail::WtsAnswer();
  if (answer.answer == WtsQueryAnswer::NoBuffer) {
    *bytesReturned = sizeof(WTSINFOEXW);
    return TRUE;
  }
  auto* info = static_cast<WTSINFOEXW*>(NewBuffer(sizeof(WTSINFOEXW)));
  if (!info) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (answer.answer == WtsQueryAnswer::OtherLevel) {
    // Data stays all zero here, from the calloc in NewBuffer.
    info->Level = answer.level;
  } else {
    info->Level = 1;
    info->Data.WTSInfoExLevel1.SessionId = console;
    info->Data.WTSInfoExLevel1.SessionState = WTSActive;
    info->Data.WTSInfoExLevel1.SessionFlags = ferrowyn::win32::ConsoleLockState();
  }
  *buffer = reinterpret_cast<LPWSTR>(info);
  *bytesReturned = answer.answer == WtsQueryAnswer::ZeroBytes ? 0 : sizeof(WTSINFOEXW);
  // With ZeroBytes the buffer is still handed out and counted, so the caller must free it although
  // the size says 0.
  return TRUE;
}

void WTSFreeMemory(PVOID memory) {
  if (!memory) return;
  {
    std::lock_guard guard(WtsBuffers().lock);
    if (WtsBuffers().outstanding.erase(memory) == 0) {
      std::fprintf(stderr, "ferrowyn: WTSFreeMemory of %p, which is not a buffer of the WTS functions\n", memory);
      std::abort();
    }
  }
  // Freed only after the address has left the set. In the other order, another thread could be
  // given the same address while it was still listed, and the erase would then drop that new
  // buffer's entry.
  std::free(memory);
}

namespace ferrowyn::win32 {

std::size_t WtsOutstandingBufferCount() {
  std::lock_guard guard(WtsBuffers().lock);
  return WtsBuffers().outstanding.size();
}

}  // namespace ferrowyn::win32
