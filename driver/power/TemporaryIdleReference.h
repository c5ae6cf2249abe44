// A temporary idle reference for the scope of some device commands: the device is brought
// to D0 (or kept there) before them, and may idle again afterwards.
//
// Taken without DeviceLock held: D0 entry takes that lock, so waiting for D0 while holding
// it would never end. A reference that cannot be taken (the device is being removed) is
// traced, and the commands go out all the same.
#pragma once

#include "driver/device/CBioDev.h"

class TemporaryIdleReference {
 public:
  explicit TemporaryIdleReference(CBioDev& device)
      : device_(device.Device), status_(WdfDeviceStopIdle(device.Device, TRUE)) {}
  ~TemporaryIdleReference() {
    if (NT_SUCCESS(status_)) WdfDeviceResumeIdle(device_);
  }
  TemporaryIdleReference(const TemporaryIdleReference&) = delete;
  TemporaryIdleReference& operator=(const TemporaryIdleReference&) = delete;

  NTSTATUS Status() const { return status_; }

 private:
  WDFDEVICE device_;
  NTSTATUS status_;
};
