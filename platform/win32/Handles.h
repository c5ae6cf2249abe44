// The stand-in's kernel objects and its handle table.
//
// Every HANDLE the stand-ins give out names a KernelObject in one process-wide table.
// CloseHandle removes the handle; the object lives on while anybody still holds a
// reference (a thread that is still running, a request that is still pending), as on
// Windows. Waitable objects (events, threads) carry a signalled state that the wait
// functions observe. Null and INVALID_HANDLE_VALUE never name an object, and a handle
// value is never given out twice, so a closed handle stays unknown: CloseHandle of an
// unknown handle fails with ERROR_INVALID_HANDLE.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/base/WinTypes.h"

namespace ferrowyn::win32 {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Called when the handle is closed, before the table drops its reference.
  virtual void OnClose() {}
};

// An object with a signalled state. Manual-reset objects stay signalled until reset;
// auto-reset ones release exactly one waiter and reset themselves.
class WaitableObject : public KernelObject {
 public:
  explicit WaitableObject(bool manualReset, bool initialState)
      : manualReset_(manualReset), signalled_(initialState) {}
  void Signal();
  void Reset();
  // Waits up to timeoutMs (INFINITE for ever) in the stand-in clock; true when signalled.
  bool Wait(DWORD timeoutMs);
  bool IsSignalled();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool manualReset_;
  bool signalled_;
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(ReferenceHandle(handle));
}
// Number of open handles, for leak checks in tests.
std::size_t OpenHandleCount();

}  // namespace ferrowyn::win32

BOOL CloseHandle(HANDLE handle);
