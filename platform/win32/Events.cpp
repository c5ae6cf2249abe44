// Events: manual-reset ones stay signalled until reset; auto-reset ones release one waiter.
#include "platform/base/Faults.h"
#include "platform/win32/Win32.h"

namespace {

using ferrowyn::win32::WaitableObject;

// Adds no state to WaitableObject; the separate type is what ReferenceEvent asks the handle table
// for.
class Event final : public WaitableObject {
 public:
  Event(bool manualReset, bool initialState) : WaitableObject(manualReset, initialState) {}
};

// The returned reference keeps the event alive for the rest of the call, even if another thread
// closes the handle meanwhile. On null the last error is already set, so callers just return
// FALSE.
std::shared_ptr<Event> ReferenceEvent(HANDLE handle) {
  auto event = ferrowyn::win32::ReferenceHandleAs<Event>(handle);
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  UNREFERENCED_PARAMETER(attributes);
  if (auto fault = ferrowyn::faults::Fail("CreateEventW")) {
    SetLastError(static_cast<DWORD>(*fault));
    return nullptr;
  }
  // Only the pointer is tested, so even an empty name is refused.
  if (name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // A BOOL may hold a nonzero value other than TRUE, so both flags are compared with FALSE.
  return ferrowyn::win32::InsertHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = ReferenceEvent(event);
  if (!object) return FALSE;
  object->Signal();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = ReferenceEvent(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}
