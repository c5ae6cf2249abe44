// The library's trace provider: registration at load, the classic enable callback, and the
// test every message makes before it is sent.
//
// The control block is written by the enable callback and read by every trace test without
// a lock; the values are relaxed atomics so a message sent or skipped across an enable
// change is the only effect.
#include "adapter/entry/AdapterTrace.h"

#include <atomic>

#include "platform/base/Status.h"

namespace ferrowyn::adapter::trace {
namespace {

struct ProviderState {
  std::atomic<TRACEHANDLE> registration{0};
  std::atomic<TRACEHANDLE> logger{0};
  std::atomic<UCHAR> level{0};
  std::atomic<ULONG> flags{0};
};

ProviderState& State() {
  static ProviderState state;
  return state;
}

}  // namespace

ULONG ProviderControlCallback(WMIDPREQUESTCODE requestCode, PVOID context, ULONG* bufferSize, PVOID buffer) {
  UNREFERENCED_PARAMETER(context);
  UNREFERENCED_PARAMETER(bufferSize);
  ProviderState& state = State();
  switch (requestCode) {
    case WMI_ENABLE_EVENTS: {
      const TRACEHANDLE logger = GetTraceLoggerHandle(buffer);
      state.level.store(GetTraceEnableLevel(logger), std::memory_order_relaxed);
      state.flags.store(GetTraceEnableFlags(logger), std::memory_order_relaxed);
      state.logger.store(logger, std::memory_order_relaxed);
      return ERROR_SUCCESS;
    }
    case WMI_DISABLE_EVENTS:
      state.logger.store(0, std::memory_order_relaxed);
      state.level.store(0, std::memory_order_relaxed);
      state.flags.store(0, std::memory_order_relaxed);
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_PARAMETER;
  }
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
  state.logger.store(0, std::memory_order_relaxed);
  state.level.store(0, std::memory_order_relaxed);
  state.flags.store(0, std::memory_order_relaxed);
}

bool IsEnabled(UCHAR level) {
  const ProviderState& state = State();
  return state.logger.load(std::memory_order_relaxed) != 0 && (state.flags.load(std::memory_order_relaxed) & 1u) != 0 &&
         state.level.load(std::memory_order_relaxed) >= level;
}

TRACEHANDLE Logger() { return State().logger.load(std::memory_order_relaxed); }

}  // namespace ferrowyn::adapter::trace
