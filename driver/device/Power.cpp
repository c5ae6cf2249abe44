// D0 entry and exit of the device object.
//
// For now both only trace the transition; the power policy (the current state's D0 entry
// and exit under the device lock, stopping the capture poll) joins here.
#include "driver/device/CBioDev.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x59b53f51, 0xdab9, 0x4e4a, {0xb5, 0x0e, 0xe9, 0x24, 0xbb, 0xf7, 0xc8, 0xef}};
}  // namespace

NTSTATUS CBioDev::OnD0Entry(WDF_POWER_DEVICE_STATE previousState) {
  DRV_TRACE_INFO(10, "OnD0Entry from %u", previousState);
  return STATUS_SUCCESS;
}

NTSTATUS CBioDev::OnD0Exit(WDF_POWER_DEVICE_STATE targetState) {
  DRV_TRACE_INFO(11, "OnD0Exit to %u", targetState);
  return STATUS_SUCCESS;
}
