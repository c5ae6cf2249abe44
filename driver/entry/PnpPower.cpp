// The device's PnP and power callbacks: each hands the work to the device object, and
// succeeds without action when the context holds none.
#include "driver/entry/Callbacks.h"
#include "driver/entry/DeviceContext.h"
#include "driver/trace/DriverTrace.h"

namespace {
// Fetches the device object from the WDFDEVICE's context in each callback and returns the status
// of the object's own method, where there is one to return. A missing object is traced as an error
// yet reported as STATUS_SUCCESS, so it does not fail the PnP or power transition. Releasing the
// hardware is also the step that ends the object's life.
constexpr GUID kTraceFileGuid = {0x2777bd50, 0xce66, 0x461d, {0x96, 0x9a, 0xe2, 0x48, 0x63, 0x1e, 0xe3, 0x8a}};
}  // namespace

NTSTATUS OnPrepareHardware(WDFDEVICE device, WDFCMRESLIST resourcesRaw, WDFCMRESLIST resourcesTranslated) noexcept {
  UNREFERENCED_PARAMETER(resourcesRaw);
  UNREFERENCED_PARAMETER(resourcesTranslated);
  CBioDev* object = GetDeviceContext(device);
  if (!object) {
    DRV_TRACE_ERROR(10, "OnPrepareHardware: no device object");
    return STATUS_SUCCESS;
  }
  return object->PrepareHardware();
}

NTSTATUS OnReleaseHardware(WDFDEVICE device, WDFCMRESLIST resourcesTranslated) noexcept {
  UNREFERENCED_PARAMETER(resourcesTranslated);
  CBioDev* object = GetDeviceContext(device);
  if (!object) {
    DRV_TRACE_ERROR(11, "OnReleaseHardware: no device object");
    return STATUS_SUCCESS;
  }
  // The status is kept in a local because the object must not be touched once DestroyDeviceObject
  // has run; a failed release still destroys it.
  const NTSTATUS status = object->ReleaseHardware();
  DestroyDeviceObject(device);
  DRV_TRACE_INFO(12, "OnReleaseHardware: device object destroyed, status %x", status);
  return status;
}

NTSTATUS OnDeviceD0Entry(WDFDEVICE device, WDF_POWER_DEVICE_STATE previousState) noexcept {
  CBioDev* object = GetDeviceContext(device);
  if (!object) {
    DRV_TRACE_ERROR(13, "OnDeviceD0Entry: no device object");
    return STATUS_SUCCESS;
  }
  return object->OnD0Entry(previousState);
}

NTSTATUS OnDeviceD0Exit(WDFDEVICE device, WDF_POWER_DEVICE_STATE targetState) noexcept {
  CBioDev* object = GetDeviceContext(device);
  if (!object) {
    DRV_TRACE_ERROR(14, "OnDeviceD0Exit: no device object");
    return STATUS_SUCCESS;
  }
  return object->OnD0Exit(targetState);
}

void OnSurpriseRemoval(WDFDEVICE device) noexcept {
  // The object is only tested to choose the trace; nothing is released or destroyed here.
  if (GetDeviceContext(device))
    DRV_TRACE_INFO(15, "OnSurpriseRemoval");
  else
    DRV_TRACE_ERROR(16, "OnSurpriseRemoval: no device object");
}
