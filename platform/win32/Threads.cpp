// Threads: CreateThread, exit codes and thread and process ids.
//
// A thread object is waitable and becomes signalled when its routine returns. The running
// thread holds a reference of its own, so closing the handle neither stops the thread nor
// frees the object under it. Thread ids are counted from 4 in steps of 4 and known before
// the thread starts, so CreateThread can report the id the thread will see.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/base/Faults.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"

namespace {

class Thread final : public ferrowyn::win32::WaitableObject {
 public:
  Thread() : WaitableObject(true, false) {}
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

std::atomic<DWORD> nextThreadId{4};
thread_local DWORD currentThreadId = 0;

DWORD NewThreadId() { return nextThreadId.fetch_add(4); }

// Routines started by CreateThread that have not returned yet.
struct RunningThreads {
  std::mutex lock;
  std::condition_variable changed;
  std::size_t count = 0;

  void Add() {
    std::lock_guard guard(lock);
    ++count;
  }
  void Remove() {
    {
      std::lock_guard guard(lock);
      --count;
    }
    changed.notify_all();
  }
};

RunningThreads& Running() {
  static RunningThreads* running = new RunningThreads;
  return *running;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  UNREFERENCED_PARAMETER(attributes);
  UNREFERENCED_PARAMETER(stackSize);
  if (auto fault = ferrowyn::faults::Fail("CreateThread")) {
    SetLastError(static_cast<DWORD>(*fault));
    return nullptr;
  }
  if (start == nullptr || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD id = NewThreadId();
  std::shared_ptr<Thread> thread;
  Running().Add();
  try {
    thread = std::make_shared<Thread>();
    std::thread([thread, start, parameter, id] {
      currentThreadId = id;
      thread->exitCode = start(parameter);
      thread->Signal();
      Running().Remove();
    }).detach();
  } catch (...) {
    Running().Remove();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = id;
  return ferrowyn::win32::InsertHandle(std::move(thread));
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = ferrowyn::win32::ReferenceHandleAs<Thread>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->exitCode;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (currentThreadId == 0) currentThreadId = NewThreadId();
  return currentThreadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

namespace ferrowyn::win32 {

std::size_t RunningThreadCount() {
  std::lock_guard guard(Running().lock);
  return Running().count;
}

bool WaitForRunningThreads(DWORD timeoutMs) {
  RunningThreads& running = Running();
  std::unique_lock guard(running.lock);
  const auto none = [&running] { return running.count == 0; };
  if (timeoutMs == INFINITE) {
    running.changed.wait(guard, none);
    return true;
  }
  return running.changed.wait_until(guard, std::chrono::steady_clock::now() + clock::ToReal(timeoutMs), none);
}

}  // namespace ferrowyn::win32
