// Holding the device lock (DeviceLock) for a scope.
//
// DeviceLock is a recursive critical section: the poll thread holds it for a whole capture,
// and the state operations that run under it may start or stop the poll while holding it.
// A hold may be given up and taken again inside its scope (the capture-start waits do so
// around each sleep); it is left at the end of the scope only when it is held.
#pragma once

#include "driver/device/CBioDev.h"

class DeviceLockHold {
 public:
  explicit DeviceLockHold(CBioDev& device) : section_(&device.DeviceLock) { Enter(); }
  ~DeviceLockHold() {
    if (held_) LeaveCriticalSection(section_);
  }
  DeviceLockHold(const DeviceLockHold&) = delete;
  DeviceLockHold& operator=(const DeviceLockHold&) = delete;

  void Enter() {
    EnterCriticalSection(section_);
    held_ = true;
  }
  void Leave() {
    held_ = false;
    LeaveCriticalSection(section_);
  }

 private:
  CRITICAL_SECTION* section_;
  bool held_ = false;
};
