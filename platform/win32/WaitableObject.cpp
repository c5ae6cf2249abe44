// The signalled state of events and threads, and the wait on it.
//
// Every change wakes all waiters; each checks the state again under the lock, so an
// auto-reset object is taken by exactly one of them and the others wait on. Time-outs are
// in the stand-in clock, converted once to a real deadline when the wait begins.
#include "platform/win32/Handles.h"

#include <chrono>

#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::win32 {

void WaitableObject::Signal() {
  {
    std::lock_guard guard(lock_);
    signalled_ = true;
  }
  changed_.notify_all();
}

void WaitableObject::Reset() {
  std::lock_guard guard(lock_);
  signalled_ = false;
}

bool WaitableObject::Wait(DWORD timeoutMs) {
  std::unique_lock guard(lock_);
  const auto signalled = [this] { return signalled_; };
  if (timeoutMs == INFINITE) {
    changed_.wait(guard, signalled);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + clock::ToReal(timeoutMs);
    if (!changed_.wait_until(guard, deadline, signalled)) return false;
  }
  if (!manualReset_) signalled_ = false;
  return true;
}

bool WaitableObject::IsSignalled() {
  std::lock_guard guard(lock_);
  return signalled_;
}

}  // namespace ferrowyn::win32
