// The host's side of the framework stand-in: what the framework host (and a test playing
// it) does to a driver: load it through its entry stub, add a device with its
// configuration, start it (prepare hardware, D0 entry), move it between power states,
// remove it and unload the driver. Each call runs the driver's callbacks on the device's
// power thread and returns when they are done; none may be made from a driver callback.
//
// Order of a removal, as the framework does it: the device interfaces are withdrawn and
// the queues stop presenting; the power-managed queues are purged (EvtIoStop with
// WdfRequestStopActionPurge for each request the driver owns, then what still waits is
// cancelled); D0 exit (WdfPowerDeviceD3Final) when the device is in D0; release hardware;
// then the other queues are purged the same way; once every request is completed and every
// callback has returned, the objects are deleted (cleanup callbacks run). A removal does not
// bring a device that idles in Dx back to D0 first. New requests fail with
// STATUS_NO_SUCH_DEVICE from the start of the removal.
//
// A failed prepare hardware, or a failed first D0 entry, is followed by release hardware;
// the device then stays added but not started (its requests fail) until it is removed.
//
// The device's USB backend sees the power moves: Suspend() after each D0 exit to a Dx state
// (idle or system sleep), Resume() before the D0 entry that follows; not at start or removal.
// A backend that reports its own removal (the device left the bus) gets a surprise removal
// of the device on its power thread, from the start on; the host still calls RemoveDevice
// afterwards to free the handle.
#pragma once

#include <chrono>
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
// The stub must bind the framework first (FxBindFrameworkLibrary, FxBind.h). When
// DriverEntry fails after WdfDriverCreate, the driver object is deleted (its cleanup
// callback runs) and the status returned; *driver is then null.
NTSTATUS LoadDriver(PFN_FX_DRIVER_ENTRY_UM entry, DriverHandle** driver);
// Runs EvtDriverUnload (if any), deletes the driver object (cleanup callback, memory objects
// parented to it) and frees the handle. Every device must be removed first.
void UnloadDriver(DriverHandle* driver);

// Calls the driver's device-add callback (on a framework thread). On failure no device
// exists: a device the callback created is deleted again, without PnP callbacks.
NTSTATUS AddDevice(DriverHandle* driver, const DeviceConfig& config, DeviceHandle** device);
// Prepare hardware, then D0 entry (previous WdfPowerDeviceD3Final), then the device
// interfaces are published enabled and the queues start presenting.
// STATUS_INVALID_DEVICE_STATE when the device was started (or failed to start) before.
NTSTATUS StartDevice(DeviceHandle* device);
// Orderly removal (order above). Frees the handle.
void RemoveDevice(DeviceHandle* device);
// Surprise removal: the surprise-removal callback first, then as RemoveDevice. Frees the handle.
void SurpriseRemoveDevice(DeviceHandle* device);

// The system power action that WdfDeviceGetSystemPowerAction reports (PowerActionNone at first).
void SetSystemPowerAction(DeviceHandle* device, POWER_ACTION action);
// System sleep or hibernate: sets the action, then, when the device is in D0, stops the
// power-managed queues (EvtIoStop with WdfRequestStopActionSuspend) and runs D0 exit
// (WdfPowerDeviceD3). A device idling in Dx gets no callback. Until SystemResume the device
// does not return to D0 (StopIdle with WaitForD0 waits, power-managed requests stay queued).
void SystemSuspend(DeviceHandle* device, POWER_ACTION action);
// Back from sleep: a device that was in D0 gets D0 entry (previous WdfPowerDeviceD3) while
// the action is still set and its queues restart; then the action returns to PowerActionNone.
// A device that idled stays in Dx until something needs it.
void SystemResume(DeviceHandle* device);
// Runs the idle time-out now when the device could idle: idle settings assigned with
// Enabled not WdfFalse, in D0, no idle reference, nothing queued or presented on a
// power-managed queue and no callback of one running. True when the device went to Dx.
bool IdleNow(DeviceHandle* device);

WDFDEVICE DeviceObject(DeviceHandle* device);
// WdfPowerDeviceD0 while in D0 (also while D0 exit runs); the Dx state while idle or
// suspended (also while D0 entry runs); WdfPowerDeviceD3Final before the start.
WDF_POWER_DEVICE_STATE PowerState(DeviceHandle* device);
// Waits (real time) until the device is in that power state; false on time-out.
bool WaitForPowerState(DeviceHandle* device, WDF_POWER_DEVICE_STATE state, std::chrono::milliseconds realTimeout);
// Waits (real time) until a removal (orderly or surprise) has ended: release hardware ran
// and the device object is deleted; false on time-out.
bool WaitForRemoval(DeviceHandle* device, std::chrono::milliseconds realTimeout);

// What the driver asked of the framework, for tests.
struct InterfaceRecord {
  GUID guid;
  bool enabled;
};
// The driver's WdfDeviceSetDeviceInterfaceState calls, in order (not the framework's own
// enabling at start).
std::vector<InterfaceRecord> InterfaceHistory(DeviceHandle* device);
// Whether a client can open the interface now (published and enabled).
bool InterfaceEnabled(DeviceHandle* device, const GUID& guid);
long IdleReferences(DeviceHandle* device);
// The last settings assigned; false when none were.
bool IdleSettingsAssigned(DeviceHandle* device, WDF_DEVICE_POWER_POLICY_IDLE_SETTINGS* settings);
bool WakeSettingsAssigned(DeviceHandle* device, WDF_DEVICE_POWER_POLICY_WAKE_SETTINGS* settings);
bool PnpCapabilitiesAssigned(DeviceHandle* device, WDF_DEVICE_PNP_CAPABILITIES* capabilities);
// Live objects in the process, for leak checks.
std::size_t LiveMemoryObjects();
std::size_t OpenRegistryKeys();
std::size_t LiveRequests();

// For the USB target stand-in: the backend of a framework device (null when it has none).
std::shared_ptr<usb::UsbBackend> UsbBackendOf(WDFDEVICE device);

}  // namespace ferrowyn::wdf
