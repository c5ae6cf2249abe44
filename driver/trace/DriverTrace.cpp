// The driver's trace provider: registration, the classic enable callback and the
// in-flight recorder.
//
// The enable callback records the logger handle, level and flags that a session hands
// over, and clears them when the session lets go. Messages are sent from many threads
// while a session may enable or disable the provider, so the three values are atomics.
#include "driver/trace/DriverTrace.h"

#include <atomic>

#include "platform/base/Status.h"

namespace ferrowyn::driver::trace {
namespace {

struct ProviderState {
  std::atomic<TRACEHANDLE> logger{0};
  std::atomic<UCHAR> level{0};
  std::atomic<ULONG> flags{0};
  // Written by start and stop only: driver entry and driver cleanup, one after the other.
  TRACEHANDLE registration = 0;
  PDRIVER_OBJECT recorderOwner = nullptr;
};

ProviderState& State() {
  static ProviderState state;
  return state;
}

ULONG ControlCallback(WMIDPREQUESTCODE requestCode, PVOID context, ULONG* bufferSize, PVOID buffer) {
  UNREFERENCED_PARAMETER(context);
  UNREFERENCED_PARAMETER(bufferSize);
  ProviderState& state = State();
  switch (requestCode) {
    case WMI_ENABLE_EVENTS: {
      const TRACEHANDLE logger = GetTraceLoggerHandle(buffer);
      state.level.store(GetTraceEnableLevel(logger));
      state.flags.store(GetTraceEnableFlags(logger));
      state.logger.store(logger);
      return ERROR_SUCCESS;
    }
    case WMI_DISABLE_EVENTS:
      state.logger.store(0);
      state.level.store(0);
      state.flags.store(0);
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

void StartTracing(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath) {
  ProviderState& state = State();
  TRACE_GUID_REGISTRATION registration = {&kControlGuid, nullptr};
  TRACEHANDLE handle = 0;
  if (RegisterTraceGuidsW(ControlCallback, &state, &kControlGuid, 1, &registration, nullptr, nullptr, &handle) ==
      ERROR_SUCCESS)
    state.registration = handle;
  ferrowyn::trace::RegisterProviderName(kControlGuid, "FerrowynDriver");
  WppAutoLogStart(driverObject, registryPath);
  state.recorderOwner = driverObject;
}

void StopTracing() {
  ProviderState& state = State();
  if (state.recorderOwner != nullptr) {
    WppAutoLogStop(state.recorderOwner);
    state.recorderOwner = nullptr;
  }
  if (state.registration != 0) {
    UnregisterTraceGuids(state.registration);
    state.registration = 0;
  }
  ferrowyn::trace::RegisterProviderName(kControlGuid, nullptr);
  state.logger.store(0);
  state.level.store(0);
  state.flags.store(0);
}

bool IsEnabled(UCHAR level) {
  const ProviderState& state = State();
  return state.logger.load() != 0 && state.level.load() >= level;
}

TRACEHANDLE Logger() { return State().logger.load(); }

}  // namespace ferrowyn::driver::trace
