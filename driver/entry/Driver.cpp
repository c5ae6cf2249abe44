// Driver entry, driver cleanup and device add.
//
// The framework's entry stub binds the library and calls DriverEntry, which starts the
// driver's tracing, traces the library's file version and creates the driver object.
// Device add sets up the device init, creates the device with its context, the device
// object, the biometric device interface and the two queues.
#include <array>

#include "driver/entry/Callbacks.h"
#include "driver/entry/DeviceContext.h"
#include "driver/entry/FileVersion.h"
#include "driver/trace/DriverTrace.h"
#include "platform/winbio/WinBio.h"

namespace {
constexpr GUID kTraceFileGuid = {0x60936ac6, 0x797f, 0x4966, {0xbf, 0xc1, 0xb5, 0x16, 0x8f, 0x11, 0xa6, 0xa3}};
}  // namespace

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath) {
  ferrowyn::driver::trace::StartTracing(driverObject, registryPath);
  DRV_TRACE_INFO(10, "DriverEntry");

  // The text stays empty when the version resource cannot be read.
  std::array<char, 128> versionText = {};
  DWORD versionMs = 0;
  DWORD versionLs = 0;
  if (ferrowyn::driver::ReadDriverFileVersion(&versionMs, &versionLs))
    ferrowyn::driver::FormatFileVersion(versionMs, versionLs, versionText);
  DRV_TRACE_INFO(11, "built %s %s", __DATE__, __TIME__);
  DRV_TRACE_INFO(12, "file version \"%s\"", versionText.data());

  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.EvtCleanupCallback = OnDriverCleanup;
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, OnDeviceAdd);
  const NTSTATUS status = WdfDriverCreate(driverObject, registryPath, &attributes, &config, WDF_NO_HANDLE);
  if (!NT_SUCCESS(status)) {
    DRV_TRACE_ERROR(13, "WdfDriverCreate failed %x", status);
    ferrowyn::driver::trace::StopTracing();
  }
  return status;
}

void OnDriverCleanup(WDFOBJECT driver) noexcept {
  DRV_TRACE_INFO(14, "OnDriverCleanup %p", driver);
  ferrowyn::driver::trace::StopTracing();
}

NTSTATUS OnDeviceAdd(WDFDRIVER driver, PWDFDEVICE_INIT deviceInit) noexcept {
  UNREFERENCED_PARAMETER(driver);
  return DeviceAdd(deviceInit);
}

NTSTATUS DeviceAdd(PWDFDEVICE_INIT deviceInit) noexcept {
  WDF_PNPPOWER_EVENT_CALLBACKS callbacks;
  WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&callbacks);
  callbacks.EvtDevicePrepareHardware = OnPrepareHardware;
  callbacks.EvtDeviceReleaseHardware = OnReleaseHardware;
  callbacks.EvtDeviceD0Entry = OnDeviceD0Entry;
  callbacks.EvtDeviceD0Exit = OnDeviceD0Exit;
  callbacks.EvtDeviceSurpriseRemoval = OnSurpriseRemoval;
  WdfDeviceInitSetPnpPowerEventCallbacks(deviceInit, &callbacks);
  WdfDeviceInitSetIoType(deviceInit, WdfDeviceIoBuffered);
  WdfDeviceInitSetPowerPolicyOwnership(deviceInit, TRUE);

  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DEVICE_CONTEXT);
  WDFDEVICE device = nullptr;
  NTSTATUS status = WdfDeviceCreate(&deviceInit, &attributes, &device);
  if (!NT_SUCCESS(status)) return status;

  DRV_TRACE_INFO(15, "DeviceAdd: device %p", static_cast<void*>(device));
  if (!CreateDeviceObject(device)) {
    DRV_TRACE_ERROR(16, "DeviceAdd: no memory for the device object");
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  // Release-hardware never runs for a device whose add failed, so a failure from here on
  // destroys the device object itself.
  status = WdfDeviceCreateDeviceInterface(device, &GUID_DEVINTERFACE_BIOMETRIC_READER, nullptr);
  if (!NT_SUCCESS(status)) {
    DestroyDeviceObject(device);
    return status;
  }
  status = GetDeviceContext(device)->CreateQueues();
  if (!NT_SUCCESS(status)) DestroyDeviceObject(device);
  return status;
}
