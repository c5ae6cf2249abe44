// The host's side of the framework stand-in: what the framework host (and a test playing
// it) does to a driver: load it through its entry stub, add a device with its
// configuration, start it (prepare hardware, D0 entry), move it between power states,
// remove it and unload the driver. Each call runs the driver's callbacks on the device's
// power thread and returns when they are done.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "platform/wdf/Wdf.h"

// Signature of the entry stub the driver library exports.
using PFN_FX_DRIVER_ENTRY_UM = NTSTATUS (*)(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject,
                                            PUNICODE_STRING registryPath);

namespace ferrowyn::wdf {

struct RegistryValue {
  ULONG type = REG_DWORD;
  std::vector<std::uint8_t> data;
};

struct DeviceConfig {
  std::vector<std::u16string> hardwareIds;                    // the hardware-ID multi-string, in order
  std::map<std::u16string, RegistryValue> hardwareKey;        // values of the device's hardware key
  std::shared_ptr<usb::UsbBackend> usb;                       // the USB device; none means no USB target
};

struct DriverHandle;  // a loaded driver
struct DeviceHandle;  // an added device

// Calls the stub with a driver object of the framework; the driver's DriverEntry runs.
NTSTATUS LoadDriver(PFN_FX_DRIVER_ENTRY_UM entry, DriverHandle** driver);
// Runs the driver cleanup callback and forgets the driver. Every device must be removed first.
void UnloadDriver(DriverHandle* driver);

// Calls the driver's device-add callback. On failure no device exists.
NTSTATUS AddDevice(DriverHandle* driver, const DeviceConfig& config, DeviceHandle** device);
// Prepare hardware, then D0 entry (previous D3Final), then the queues start presenting.
NTSTATUS StartDevice(DeviceHandle* device);
// Orderly removal: queues purged, D0 exit (D3Final) when in D0, release hardware, objects deleted.
void RemoveDevice(DeviceHandle* device);
// Surprise removal: the surprise-removal callback, then as RemoveDevice.
void SurpriseRemoveDevice(DeviceHandle* device);

// System sleep and hibernate: D0 exit with target D3 while the action is set, then back.
void SetSystemPowerAction(DeviceHandle* device, POWER_ACTION action);
void SystemSuspend(DeviceHandle* device, POWER_ACTION action);
void SystemResume(DeviceHandle* device);
// Runs the idle time-out now when the device could idle (no reference, nothing presented).
bool IdleNow(DeviceHandle* device);

WDFDEVICE DeviceObject(DeviceHandle* device);
WDF_POWER_DEVICE_STATE PowerState(DeviceHandle* device);

// What the driver asked of the framework, for tests.
struct InterfaceRecord {
  GUID guid;
  bool enabled;
};
std::vector<InterfaceRecord> InterfaceHistory(DeviceHandle* device);
bool InterfaceEnabled(DeviceHandle* device, const GUID& guid);
long IdleReferences(DeviceHandle* device);
bool IdleSettingsAssigned(DeviceHandle* device, WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS* settings);
bool WakeSettingsAssigned(DeviceHandle* device, WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS* settings);
std::size_t LiveMemoryObjects();

// For the USB target stand-in: the backend of a framework device.
std::shared_ptr<usb::UsbBackend> UsbBackendOf(WDFDEVICE device);

}  // namespace ferrowyn::wdf
