// Bring-up of the test device: a driver entry that only creates the driver object, and a
// device add that only creates the device.
#include "tests/transport/TestDevice.h"

#include "driver/trace/DriverTrace.h"
#include "platform/trace/Trace.h"
#include "platform/wdf/FxBind.h"

namespace transport_test {
namespace {

// Takes a test device through load, add and USB target creation, and undoes it again. LoadDriver
// is given Entry, which binds the framework, starts tracing and registers DeviceAdd; AddDevice
// then leads to DeviceAdd, which creates the device. The constructor stops at the first failing
// step and leaves the later handles null.
NTSTATUS DeviceAdd(WDFDRIVER driver, PWDFDEVICE_INIT deviceInit) {
  UNREFERENCED_PARAMETER(driver);
  WDFDEVICE device = nullptr;
  return WdfDeviceCreate(&deviceInit, WDF_NO_OBJECT_ATTRIBUTES, &device);
}

NTSTATUS Entry(PVOID loaderInterface, PVOID context, PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath) {
  UNREFERENCED_PARAMETER(context);
  const NTSTATUS bound = FxBindFrameworkLibrary(loaderInterface, driverObject, u"WUDFx02000", 2, 15);
  if (!NT_SUCCESS(bound)) return bound;
  ferrowyn::driver::trace::StartTracing(driverObject, registryPath);
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, DeviceAdd);
  WDFDRIVER driver = nullptr;
  return WdfDriverCreate(driverObject, registryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, &driver);
}

}  // namespace

TestDevice::TestDevice(std::shared_ptr<ferrowyn::usb::UsbBackend> backend) {
  status_ = ferrowyn::wdf::LoadDriver(Entry, &driver_);
  if (!NT_SUCCESS(status_)) return;
  ferrowyn::trace::EnableProvider(ferrowyn::driver::trace::kControlGuid, TRACE_LEVEL_VERBOSE, 0xFFFFFFFF);
  // Drops lines captured before this point, so Traced cannot match text left by an earlier device.
  ferrowyn::trace::ClearCaptured();
  ferrowyn::wdf::DeviceConfig config;
  config.usb = std::move(backend);
  status_ = ferrowyn::wdf::AddDevice(driver_, config, &handle_);
  if (!NT_SUCCESS(status_)) return;
  device_ = ferrowyn::wdf::DeviceObject(handle_);
  status_ = WdfUsbTargetDeviceCreate(device_, WDF_NO_OBJECT_ATTRIBUTES, &usb_);
}

// Goes in the reverse order of the bring-up, device before driver, and skips handles that were
// never set. Tracing stops last, so it is still running while the device and driver go away.
TestDevice::~TestDevice() {
  if (handle_ != nullptr) ferrowyn::wdf::RemoveDevice(handle_);
  if (driver_ != nullptr) ferrowyn::wdf::UnloadDriver(driver_);
  ferrowyn::driver::trace::StopTracing();
}

bool Traced(const std::string& text) {
  for (const ferrowyn::trace::Record& record : ferrowyn::trace::Captured())
    if (record.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace transport_test
