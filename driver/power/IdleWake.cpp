// The device's two idle-and-wake settings and the idle time-out they share.
//
// Disarmed (bring-up, and after a capture ends): the device idles to D2 after
// IdleTimeoutMs and cannot wake the system. Armed (a capture held while the display is
// off): selective suspend with wake, so a touch can bring the device back. IdleTimeoutMs
// is 500 unless the hardware key's "IdleTimeout" says otherwise.
#include <array>

#include "driver/device/CBioDev.h"
#include "driver/trace/DriverTrace.h"

namespace {
constexpr GUID kTraceFileGuid = {0x3d96e0a4, 0x5b27, 0x4f1c, {0x8d, 0x72, 0xe9, 0x14, 0x6b, 0x03, 0xca, 0x5f}};

constexpr ULONG kDefaultIdleTimeoutMs = 500;

WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS IdleSettings(bool armed, ULONG timeoutMs) {
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS settings = {};
  settings.Size = sizeof(settings);
  settings.IdleCaps = armed ? IdleUsbSelectiveSuspend : IdleCannotWakeFromS0;
  settings.DxState = armed ? PowerDeviceMaximum : PowerDeviceD2;
  settings.IdleTimeout = timeoutMs;
  settings.UserControlOfIdleSettings = IdleAllowUserControl;
  settings.Enabled = WdfTrue;
  settings.PowerUpIdleDeviceOnSystemWake = WdfUseDefault;
  settings.IdleTimeoutType = DriverManagedIdleTimeout;
  settings.ExcludeD3Cold = WdfUseDefault;
  return settings;
}

WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS WakeSettings(bool armed) {
  WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS settings = {};
  settings.Size = sizeof(settings);
  settings.DxState = PowerDeviceMaximum;
  settings.UserControlOfWakeSettings = armed ? WakeAllowUserControl : WakeDoNotAllowUserControl;
  settings.Enabled = armed ? WdfTrue : WdfFalse;
  settings.ArmForWakeIfChildrenAreArmedForWake = FALSE;
  settings.IndicateChildWakeOnParentWake = FALSE;
  return settings;
}

NTSTATUS AssignSettings(CBioDev& device, bool armed) {
  WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS idle = IdleSettings(armed, device.IdleTimeoutMs);
  NTSTATUS status = WdfDeviceAssignS0IdleSettings(device.Device, &idle);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(10, "idle settings (armed %u) not assigned: %x", armed, status);
    return status;
  }
  WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS wake = WakeSettings(armed);
  status = WdfDeviceAssignSxWakeSettings(device.Device, &wake);
  if (!NT_SUCCESS(status)) DRV_TRACE_ERROR(11, "wake settings (armed %u) not assigned: %x", armed, status);
  return status;
}

}  // namespace

NTSTATUS CBioDev::ArmIdleWake() {
  DRV_TRACE_INFO(12, "ArmIdleWake");
  return AssignSettings(*this, true);
}

NTSTATUS CBioDev::DisarmIdleWake() {
  DRV_TRACE_INFO(13, "DisarmIdleWake");
  return AssignSettings(*this, false);
}

bool CBioDev::ReadIdleTimeout() {
  IdleTimeoutMs = kDefaultIdleTimeoutMs;
  WDFKEY key = nullptr;
  const NTSTATUS opened = WdfDeviceOpenRegistryKey(Device, PLUGPLAY_REGKEY_DEVICE, KEY_QUERY_VALUE,
                                                   WDF_NO_OBJECT_ATTRIBUTES, &key);
  if (!NT_SUCCESS(opened)) {
    DRV_TRACE_ERROR(14, "ReadIdleTimeout: hardware key not opened: %x", opened);
    return false;
  }
  std::array<WCHAR, 12> name = {u'I', u'd', u'l', u'e', u'T', u'i', u'm', u'e', u'o', u'u', u't', 0};
  UNICODE_STRING valueName = {static_cast<USHORT>((name.size() - 1) * sizeof(WCHAR)),
                              static_cast<USHORT>(name.size() * sizeof(WCHAR)), name.data()};
  ULONG value = 0;
  ULONG length = 0;
  const NTSTATUS queried = WdfRegistryQueryValue(key, &valueName, sizeof(value), &value, &length, nullptr);
  bool read = false;
  if (NT_SUCCESS(queried) && length == sizeof(value)) {
    IdleTimeoutMs = value;
    DRV_TRACE_INFO(15, "ReadIdleTimeout: %u ms", value);
    read = true;
  } else if (NT_SUCCESS(queried)) {
    // Fewer than four bytes are no time-out: the rest of the value would be made up.
    DRV_TRACE_ERROR(16, "ReadIdleTimeout: value of %u bytes ignored", length);
  } else if (queried == STATUS_OBJECT_NAME_NOT_FOUND) {
    DRV_TRACE_ERROR(17, "ReadIdleTimeout: no value");
  } else {
    DRV_TRACE_ERROR(18, "ReadIdleTimeout: value not read: %x", queried);
  }
  WdfRegistryClose(key);
  return read;
}
