// The device object's state table: one object of each state class, the map from state id
// to object, and the current state.
#include <memory>

#include "driver/device/CBioDev.h"
#include "driver/states/DevStates.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xaf1a8ef9, 0x8609, 0x4c63, {0x84, 0xbe, 0xa2, 0xca, 0xfb, 0x5f, 0x0b, 0x0e}};
}  // namespace

void CBioDev::InitStateTable() {
  CurrentStateId = kStateD0Idle;
  StateD0Idle = std::make_unique<D0Idle>(this);
  StateD2Idle = std::make_unique<D2Idle>(this);
  StateD0Capture = std::make_unique<D0Capture>(this);
  StateD2Capture = std::make_unique<D2Capture>(this);
  StateD0Download = std::make_unique<D0Download>(this);
  StateD0Rom = std::make_unique<D0Rom>(this);
  StateCD3Remove = std::make_unique<CD3Remove>(this);
  StateMap.clear();
  StateMap[kStateD0Idle] = StateD0Idle.get();
  StateMap[kStateD2Idle] = StateD2Idle.get();
  StateMap[kStateD0Capture] = StateD0Capture.get();
  StateMap[kStateD2Capture] = StateD2Capture.get();
  StateMap[kStateD0Download] = StateD0Download.get();
  StateMap[kStateD0Rom] = StateD0Rom.get();
  StateMap[kStateCD3Remove] = StateCD3Remove.get();
}

// Callers pass ids 0 to 4 only; the id is not checked. Every caller holds DeviceLock, but
// the firmware download at start, which runs before any request or poll.
void CBioDev::SetState(ULONG stateId) {
  const WCHAR* previous = GetCurrentState() ? GetCurrentState()->GetName() : u"none";
  CurrentStateId = stateId;
  const WCHAR* next = GetCurrentState() ? GetCurrentState()->GetName() : u"none";
  DRV_TRACE_INFO(10, "state %S -> %S", previous, next);
}

CDevState* CBioDev::GetCurrentState() {
  const auto entry = StateMap.find(CurrentStateId);
  return entry == StateMap.end() ? nullptr : entry->second;
}
