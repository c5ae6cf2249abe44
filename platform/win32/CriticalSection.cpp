// Critical sections: recursive locks owned by the thread that entered them.
//
// The section holds a pointer to a recursive mutex with its owner and depth. The owner is
// kept so that misuse is caught here instead of corrupting the lock: a thread leaving a
// section it does not hold, or deleting a held one, stops the process with a message.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/win32/Win32.h"

namespace {

struct RecursiveLock {
  std::recursive_mutex mutex;
  std::atomic<std::thread::id> owner{};
  unsigned depth = 0;  // touched only by the owner
};

[[noreturn]] void Misuse(const char* what) {
  std::fprintf(stderr, "ferrowyn: critical section misuse: %s\n", what);
  std::abort();
}

RecursiveLock& LockOf(LPCRITICAL_SECTION section, const char* call) {
  if (!section || !section->Impl) Misuse(call);
  return *static_cast<RecursiveLock*>(section->Impl);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) Misuse("InitializeCriticalSection without a section");
  section->Impl = new RecursiveLock;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  RecursiveLock& lock = LockOf(section, "EnterCriticalSection on a section that was not initialised");
  lock.mutex.lock();
  if (lock.depth++ == 0) lock.owner = std::this_thread::get_id();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  RecursiveLock& lock = LockOf(section, "TryEnterCriticalSection on a section that was not initialised");
  if (!lock.mutex.try_lock()) return FALSE;
  if (lock.depth++ == 0) lock.owner = std::this_thread::get_id();
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  RecursiveLock& lock = LockOf(section, "LeaveCriticalSection on a section that was not initialised");
  if (lock.owner != std::this_thread::get_id()) Misuse("LeaveCriticalSection by a thread that does not own it");
  if (--lock.depth == 0) lock.owner = std::thread::id();
  lock.mutex.unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  RecursiveLock& lock = LockOf(section, "DeleteCriticalSection on a section that was not initialised");
  if (lock.owner != std::thread::id()) Misuse("DeleteCriticalSection on a section that is held");
  delete &lock;
  section->Impl = nullptr;
}
