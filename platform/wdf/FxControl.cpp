// The host's side of the framework (FrameworkControl.h): device start, removal and power
// moves hand off to the device's power thread; the rest reads what the driver asked for.
#include "platform/wdf/FxDevice.h"

namespace ferrowyn::wdf {
namespace {

// Turns a host handle into the device behind it. A null handle, or one that holds no device, stops
// the process under the caller's name, so the functions below need no check of their own.
FxDevice& Of(DeviceHandle* device, const char* function) {
  if (device == nullptr || !device->device) Fatal(function, "null device handle");
  return *device->device;
}

// Ends the device for both kinds of removal and frees the handle, which the caller must not use
// afterwards.
void Remove(DeviceHandle* device, bool surprise, const char* function) {
  FxDevice& fx = Of(device, function);
  // The removal runs on the power thread, so it has to finish before Shutdown ends that thread.
  fx.Remove(surprise);
  fx.Shutdown();
  --device->driver->devices;
  delete device;
}

}  // namespace

NTSTATUS StartDevice(DeviceHandle* device) { return Of(device, "StartDevice").Start(); }
void RemoveDevice(DeviceHandle* device) { Remove(device, false, "RemoveDevice"); }
void SurpriseRemoveDevice(DeviceHandle* device) { Remove(device, true, "SurpriseRemoveDevice"); }

void SetSystemPowerAction(DeviceHandle* device, POWER_ACTION action) {
  // An atomic store, made without the device lock. It records the action and starts no power move.
  Of(device, "SetSystemPowerAction").systemAction = action;
}
void SystemSuspend(DeviceHandle* device, POWER_ACTION action) { Of(device, "SystemSuspend").Suspend(action); }
void SystemResume(DeviceHandle* device) { Of(device, "SystemResume").Resume(); }
// False means the device was not eligible to idle, for example because an idle reference is held;
// no power-down was started.
bool IdleNow(DeviceHandle* device) { return Of(device, "IdleNow").IdleNow(); }

WDFDEVICE DeviceObject(DeviceHandle* device) { return Of(device, "DeviceObject").Handle(); }
bool WaitForRemoval(DeviceHandle* device, std::chrono::milliseconds realTimeout) {
  return Of(device, "WaitForRemoval").WaitForRemoval(realTimeout);
}
WDF_POWER_DEVICE_STATE PowerState(DeviceHandle* device) { return Of(device, "PowerState").CurrentPowerState(); }
bool WaitForPowerState(DeviceHandle* device, WDF_POWER_DEVICE_STATE state, std::chrono::milliseconds realTimeout) {
  return Of(device, "WaitForPowerState").WaitForPowerState(state, realTimeout);
}

std::vector<InterfaceRecord> InterfaceHistory(DeviceHandle* device) {
  FxDevice& fx = Of(device, "InterfaceHistory");
  std::lock_guard guard(fx.lock);
  // The copy is made while the guard still holds the lock, so the caller gets a consistent
  // snapshot.
  return fx.interfaceHistory;
}

bool InterfaceEnabled(DeviceHandle* device, const GUID& guid) {
  FxDevice& fx = Of(device, "InterfaceEnabled");
  std::lock_guard guard(fx.lock);
  // An unpublished entry has id 0 and does not count, even though its enabled flag starts as true.
  for (const auto& entry : fx.interfaces)
    if (entry.guid == guid && entry.id != 0 && entry.enabled) return true;
  return false;
}

long IdleReferences(DeviceHandle* device) { return Of(device, "IdleReferences").IdleReferenceCount(); }

// Null settings just ask whether any were assigned. On false the output is left untouched. The
// next two queries follow the same pattern.
bool IdleSettingsAssigned(DeviceHandle* device, WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS* settings) {
  FxDevice& fx = Of(device, "IdleSettingsAssigned");
  std::lock_guard guard(fx.lock);
  if (!fx.idleSettings) return false;
  if (settings != nullptr) *settings = *fx.idleSettings;
  return true;
}

bool WakeSettingsAssigned(DeviceHandle* device, WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS* settings) {
  FxDevice& fx = Of(device, "WakeSettingsAssigned");
  std::lock_guard guard(fx.lock);
  if (!fx.wakeSettings) return false;
  if (settings != nullptr) *settings = *fx.wakeSettings;
  return true;
}

bool PnpCapabilitiesAssigned(DeviceHandle* device, WDF_DEVICE_PNP_CAPABILITIES* capabilities) {
  FxDevice& fx = Of(device, "PnpCapabilitiesAssigned");
  std::lock_guard guard(fx.lock);
  if (!fx.pnpCapabilities) return false;
  if (capabilities != nullptr) *capabilities = *fx.pnpCapabilities;
  return true;
}

// These counts come from the handle table, so an object stops counting when its handle ends, even
// if something still holds it.
std::size_t LiveMemoryObjects() { return LiveObjects(ObjectType::Memory); }
std::size_t OpenRegistryKeys() { return LiveObjects(ObjectType::Key); }
std::size_t LiveRequests() { return LiveObjects(ObjectType::Request); }

// config is const, so reading it takes no lock, and the returned share can outlive the device.
std::shared_ptr<usb::UsbBackend> UsbBackendOf(WDFDEVICE device) {
  return Expect<FxDevice>(device, ObjectType::Device, "UsbBackendOf")->config.usb;
}

}  // namespace ferrowyn::wdf
