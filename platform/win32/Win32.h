// Win32 services of the stand-in: last error, events, threads, waits, critical sections,
// time and the process heap. Declarations follow the Win32 names and argument orders;
// the behaviour is what the driver and the adapters rely on (see each group).
#pragma once

#include "platform/base/Status.h"
#include "platform/base/WinTypes.h"
#include "platform/win32/Handles.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Last error: per thread.
DWORD GetLastError();
void SetLastError(DWORD error);

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Events. Fault name "CreateEventW". Events have no names here: a named event is refused
// with ERROR_NOT_SUPPORTED rather than silently not shared.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Threads. A thread handle becomes signalled when the thread returns. Closing the handle
// does not stop the thread. Fault name "CreateThread". Creation flags must be 0 (threads
// are never created suspended). GetExitCodeThread answers STILL_ACTIVE while it runs.
constexpr DWORD STILL_ACTIVE = 259;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Waits: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a handle that is not waitable.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Critical sections are recursive and owned by a thread, as on Windows. Misuse that Windows
// leaves undefined (leaving a section the thread does not own, entering one that was never
// initialised, deleting one that is held) stops the process with a message.
struct CRITICAL_SECTION {
  void* Impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Time, in the stand-in clock (see Clock.h).
void Sleep(DWORD milliseconds);
ULONGLONG GetTickCount64();

// Process heap. Fault name "HeapAlloc"; a fault, a foreign heap handle or an exhausted heap
// gives null with the error in GetLastError. A block asked for without HEAP_ZERO_MEMORY
// comes filled with 0xCD, so a missing flag shows in tests.
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);

namespace ferrowyn::win32 {

// Threads made by CreateThread whose routine has not returned yet.
std::size_t RunningThreadCount();
// Waits (stand-in clock) until no such thread runs; false on time-out. Tests call it
// before tearing down, so no detached worker outlives what it uses.
bool WaitForRunningThreads(DWORD timeoutMs);

// Blocks from HeapAlloc not yet given back with HeapFree, for leak checks in tests.
std::size_t HeapAllocationCount();

}  // namespace ferrowyn::win32
