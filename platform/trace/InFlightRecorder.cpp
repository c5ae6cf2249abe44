// The driver's in-flight recorder: the stand-in only remembers which driver objects run one.
#include "platform/base/Faults.h"
#include "platform/trace/TraceState.h"

void WppAutoLogStart(PVOID driverObject, PCUNICODE_STRING registryPath) {
  UNREFERENCED_PARAMETER(registryPath);
  if (ferrowyn::faults::Fail("WppAutoLogStart")) return;
  auto& state = ferrowyn::trace::State();
  std::lock_guard guard(state.lock);
  state.recorders.insert(driverObject);
}

void WppAutoLogStop(PVOID driverObject) {
  auto& state = ferrowyn::trace::State();
  std::lock_guard guard(state.lock);
  state.recorders.erase(driverObject);
}

namespace ferrowyn::trace {

bool InFlightRecorderRunning(PVOID driverObject) {
  auto& state = State();
  std::lock_guard guard(state.lock);
  return state.recorders.count(driverObject) > 0;
}

}  // namespace ferrowyn::trace
