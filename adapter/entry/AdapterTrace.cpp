// The library's trace provider: registration at load, the classic enable callback, and the
// test every message makes before it is sent.
//
// The control block is written by the enable callback and read by every trace test without
// a lock (TraceSession).
#include "adapter/entry/AdapterTrace.h"

#include <atomic>

#include "common/TraceSession.h"
#include "platform/base/Status.h"

namespace ferrowyn::adapter::trace {
namespace {

struct ProviderState {
  std::atomic<TRACEHANDLE> registration{0};
  ferrowyn::trace::TraceSession session;
};

ProviderState& State() {
  static ProviderState state;
  return state;
}

}  // namespace

ULONG ProviderControlCallback(WMIDPREQUESTCODE requestCode, PVOID context, ULONG* bufferSize, PVOID buffer) {
  UNREFERENCED_PARAMETER(context);
  UNREFERENCED_PARAMETER(bufferSize);
  return State().session.Control(requestCode, buffer);
}

void RegisterProvider() {
  ProviderState& state = State();
  TRACE_GUID_REGISTRATION registration = {&kControlGuid, nullptr};
  TRACEHANDLE handle = 0;
  if (RegisterTraceGuidsW(ProviderControlCallback, nullptr, &kControlGuid, 1, &registration, nullptr, nullptr,
                          &handle) == ERROR_SUCCESS)
    state.registration.store(handle, std::memory_order_relaxed);
  ferrowyn::trace::RegisterProviderName(kControlGuid, "FerrowynAdapter");
}

void UnregisterProvider() {
  ProviderState& state = State();
  const TRACEHANDLE handle = state.registration.exchange(0, std::memory_order_relaxed);
  if (handle != 0) UnregisterTraceGuids(handle);
  state.session.Clear();
}

// Messages need flag bit 0 besides the level.
bool IsEnabled(UCHAR level) { return State().session.Enabled(level, true); }

TRACEHANDLE Logger() { return State().session.Logger(); }

}  // namespace ferrowyn::adapter::trace
