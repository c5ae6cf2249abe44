// The driver's trace provider: registration, the classic enable callback and the
// in-flight recorder.
//
// The enable callback records the session's logger handle, level and flags (TraceSession).
#include "driver/trace/DriverTrace.h"

#include "common/TraceSession.h"
#include "platform/base/Status.h"

namespace ferrowyn::driver::trace {
namespace {

struct ProviderState {
  ferrowyn::trace::TraceSession session;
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
  return State().session.Control(requestCode, buffer);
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
  state.session.Clear();
}

bool IsEnabled(UCHAR level) { return State().session.Enabled(level, false); }

TRACEHANDLE Logger() { return State().session.Logger(); }

}  // namespace ferrowyn::driver::trace
