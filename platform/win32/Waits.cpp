// WaitForSingleObject, Sleep and the tick count, all in the stand-in clock.
#include <thread>

#include "platform/win32/Clock.h"
#include "platform/win32/Win32.h"

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = ferrowyn::win32::ReferenceHandleAs<ferrowyn::win32::WaitableObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // INFINITE is not converted to a duration; the loop sleeps a day at a time and never returns.
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(ferrowyn::clock::ToReal(milliseconds));
}

ULONGLONG GetTickCount64() { return ferrowyn::clock::NowMs(); }
