// The idle reference a capture holds (IdleReferenceHeld).
//
// At most one reference is held for captures, whichever path takes it (a new capture, the
// display coming on) and whichever gives it back (the poll with the display off, the
// completion, the cancel, the display going off). The flag is swapped atomically, so two
// paths never both give the same reference back, and a reference taken while one is
// already held is given back at once instead of being lost.
#include "driver/device/CBioDev.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0xc5a81f39, 0x0d64, 0x4b2e, {0x9f, 0x5d, 0x72, 0x3a, 0xb8, 0x16, 0xe0, 0x4c}};
}  // namespace

NTSTATUS CBioDev::TakeIdleReference(BOOLEAN waitForD0) {
  const NTSTATUS status = WdfDeviceStopIdle(Device, waitForD0);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(10, "idle reference not taken: %x", status);
    return status;
  }
  if (IdleReferenceHeld.exchange(1) == 1) {
    DRV_TRACE_INFO(11, "idle reference already held: the new one goes back");
    WdfDeviceResumeIdle(Device);
  }
  return status;
}

void CBioDev::GiveBackIdleReference() {
  if (IdleReferenceHeld.exchange(0) == 1) {
    DRV_TRACE_INFO(12, "idle reference given back");
    WdfDeviceResumeIdle(Device);
  }
}
