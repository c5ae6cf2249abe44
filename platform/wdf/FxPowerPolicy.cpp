// The power-policy functions the driver calls: idle and wake settings, idle references,
// and the system power action.
#include "platform/base/Faults.h"
#include "platform/wdf/FxDevice.h"

using namespace ferrowyn::wdf;

// Each function here resolves its device handle through Expect, which stops the process when the
// handle is dead or of another type, and then reads or changes the FxDevice behind it. The
// functions that return an NTSTATUS also ask faults::Fail, under their public name, before they
// touch the device, so an injected failure changes nothing. Idle settings and idle references go
// on to the device's own methods, while wake settings are stored here under the device lock.
NTSTATUS WdfDeviceAssignS0IdleSettings(WDFDEVICE device, PWDF_DEVICE_POWER_POLICY_IDLE_SETTINGS settings) {
  constexpr const char* kFunction = "WdfDeviceAssignS0IdleSettings";
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (settings == nullptr || settings->Size != sizeof(WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS))
    Fatal(kFunction, "missing idle settings or Size not %zu", sizeof(WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS));
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  if (!owner->powerPolicyOwner) return STATUS_INVALID_DEVICE_REQUEST;
  return owner->AssignIdleSettings(*settings);
}

NTSTATUS WdfDeviceAssignSxWakeSettings(WDFDEVICE device, PWDF_DEVICE_POWER_POLICY_WAKE_SETTINGS settings) {
  constexpr const char* kFunction = "WdfDeviceAssignSxWakeSettings";
  auto owner = Expect<FxDevice>(device, ObjectType::Device, kFunction);
  if (settings == nullptr || settings->Size != sizeof(WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS))
    Fatal(kFunction, "missing wake settings or Size not %zu", sizeof(WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS));
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  if (!owner->powerPolicyOwner) return STATUS_INVALID_DEVICE_REQUEST;
  std::lock_guard guard(owner->lock);
  owner->wakeSettings = *settings;
  return STATUS_SUCCESS;
}

NTSTATUS WdfDeviceStopIdleActual(WDFDEVICE device, BOOLEAN waitForD0, PVOID tag, LONG line, const char* file) {
  UNREFERENCED_PARAMETER(tag);
  UNREFERENCED_PARAMETER(line);
  UNREFERENCED_PARAMETER(file);
  auto owner = Expect<FxDevice>(device, ObjectType::Device, "WdfDeviceStopIdle");
  // An injected failure returns before StopIdle runs, so it leaves no idle reference to give back.
  if (auto fault = ferrowyn::faults::Fail("WdfDeviceStopIdle")) return static_cast<NTSTATUS>(*fault);
  return owner->StopIdle(waitForD0 != FALSE);
}

void WdfDeviceResumeIdleActual(WDFDEVICE device, PVOID tag, LONG line, const char* file) {
  UNREFERENCED_PARAMETER(tag);
  UNREFERENCED_PARAMETER(line);
  UNREFERENCED_PARAMETER(file);
  Expect<FxDevice>(device, ObjectType::Device, "WdfDeviceResumeIdle")->ResumeIdle();
}

POWER_ACTION WdfDeviceGetSystemPowerAction(WDFDEVICE device) {
  // Read without the device lock. Suspend sets the action before it queues its power-thread work
  // and Resume clears it only after its own work is done, so D0 exit and D0 entry callbacks run by
  // either see the action.
  return Expect<FxDevice>(device, ObjectType::Device, "WdfDeviceGetSystemPowerAction")->systemAction.load();
}
