// Loading and unloading a driver: the binding its entry stub asks for, the driver object
// that WdfDriverCreate makes inside DriverEntry, and the driver's cleanup at unload.
#include <cstdio>
#include <mutex>

#include "platform/base/Faults.h"
#include "platform/base/Utf16.h"
#include "platform/wdf/FxBind.h"
#include "platform/wdf/FxDevice.h"

namespace ferrowyn::wdf {
namespace {

// Takes a driver from its entry to its unload through one DriverHandle. LoadDriver builds the
// handle and a DRIVER_OBJECT that points back to it, then calls the entry, which must first bind
// the framework and then call WdfDriverCreate; both find the handle through the driver object and
// are accepted only while the entry runs. The FxDriver left in the handle supplies the device add
// and unload callbacks, and UnloadDriver takes everything down once no device remains.
constexpr std::uint32_t kDriverObjectMagic = 0x46784452;  // "FxDR"

// One driver is loaded at a time, as the host's loader does.
std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}

DriverHandle& ExpectLoading(PDRIVER_OBJECT driverObject, const char* function) {
  if (driverObject == nullptr || driverObject->magic != kDriverObjectMagic || driverObject->host == nullptr)
    Fatal(function, "%p is not the driver object the framework passed to the entry", static_cast<void*>(driverObject));
  DriverHandle& host = *driverObject->host;
  if (!host.loading) Fatal(function, "called outside the driver's entry");
  return host;
}

}  // namespace

NTSTATUS LoadDriver(PFN_FX_DRIVER_ENTRY_UM entry, DriverHandle** driver) {
  if (driver == nullptr || entry == nullptr) return STATUS_INVALID_PARAMETER;
  *driver = nullptr;
  auto host = std::make_unique<DriverHandle>();
  // The object and the handle point at each other; until both are released below, each failing
  // return frees the two.
  auto object = std::make_unique<DRIVER_OBJECT>(DRIVER_OBJECT{kDriverObjectMagic, host.get()});
  host->object = object.get();
  host->registryPathText = u"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Services\\FerrowynDriver";
  // Lengths are in bytes and leave out the terminator. The buffer belongs to registryPathText
  // inside the heap-allocated handle, so it stays put when ownership passes to the caller.
  host->registryPath.Length = static_cast<USHORT>(host->registryPathText.size() * sizeof(WCHAR));
  host->registryPath.MaximumLength = host->registryPath.Length;
  host->registryPath.Buffer = host->registryPathText.data();

  NTSTATUS status;
  {
    // Held for the whole entry and not recursive, so an entry must not load another driver itself.
    std::lock_guard guard(LoadLock());
    host->loading = true;
    status = entry(host.get(), nullptr, host->object, &host->registryPath);
    host->loading = false;
  }
  if (!NT_SUCCESS(status)) {
    // The entry may fail after WdfDriverCreate succeeded; the handle table would then still hold
    // the driver object, and its cleanup callback is due.
    if (host->driver) DeleteObject(host->driver);
    return status;
  }
  if (!host->driver) {
    std::fprintf(stderr, "wdf: the driver's entry succeeded without WdfDriverCreate\n");
    return STATUS_INVALID_DEVICE_STATE;
  }
  object.release();  // freed with the handle
  *driver = host.release();
  return status;
}

void UnloadDriver(DriverHandle* driver) {
  if (driver == nullptr) Fatal("UnloadDriver", "null driver");
  if (driver->devices.load() != 0) Fatal("UnloadDriver", "%d device(s) not removed", driver->devices.load());
  // The unload callback comes before DeleteObject, so the driver handle it receives is still live.
  if (driver->driver->unload) driver->driver->unload(driver->driver->Handle());
  DeleteObject(driver->driver);
  delete driver->object;
  delete driver;
}

}  // namespace ferrowyn::wdf

extern "C" NTSTATUS FxBindFrameworkLibrary(PVOID loaderInterface, PDRIVER_OBJECT driverObject, PCWSTR libraryName,
                                           ULONG majorVersion, ULONG minorVersion) {
  using namespace ferrowyn::wdf;
  DriverHandle& host = ExpectLoading(driverObject, "FxBindFrameworkLibrary");
  // LoadDriver passes the handle's own address to the entry as its first argument, and the stub
  // has to hand back that same pointer.
  if (loaderInterface != &host) Fatal("FxBindFrameworkLibrary", "the loader interface is not the one of this load");
  if (!ferrowyn::text::WideEquals(libraryName, u"WUDFx02000")) return STATUS_OBJECT_NAME_NOT_FOUND;
  // Accepts 2.0 to 2.15: minor 15 passes, while 2.16 and 3.0 are refused and leave the host
  // unbound.
  if (majorVersion != 2 || minorVersion > 15) return STATUS_NOT_SUPPORTED;
  host.bound = true;
  return STATUS_SUCCESS;
}

NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath,
                         PWDF_OBJECT_ATTRIBUTES driverAttributes, PWDF_DRIVER_CONFIG driverConfig, WDFDRIVER* driver) {
  using namespace ferrowyn::wdf;
  constexpr const char* kFunction = "WdfDriverCreate";
  UNREFERENCED_PARAMETER(registryPath);
  if (driver != nullptr) *driver = nullptr;
  DriverHandle& host = ExpectLoading(driverObject, kFunction);
  if (!host.bound) Fatal(kFunction, "the framework is not bound: the entry stub binds it before DriverEntry");
  if (host.driver) Fatal(kFunction, "called twice");
  if (driverConfig == nullptr || driverConfig->Size != sizeof(WDF_DRIVER_CONFIG))
    Fatal(kFunction, "missing or uninitialised WDF_DRIVER_CONFIG (use WDF_DRIVER_CONFIG_INIT)");
  // Returns before host.driver is set, so a second call in the same entry is not stopped as a
  // repeat.
  if (auto fault = ferrowyn::faults::Fail(kFunction)) return static_cast<NTSTATUS>(*fault);
  auto object = std::make_shared<FxDriver>();
  object->ApplyAttributes(driverAttributes, kFunction);
  object->deviceAdd = driverConfig->EvtDriverDeviceAdd;
  object->unload = driverConfig->EvtDriverUnload;
  InsertObject(object, nullptr);
  // The handle shares ownership with the table; LoadDriver reads this field to tell whether the
  // entry created a driver.
  host.driver = object;
  if (driver != nullptr) *driver = object->Handle();
  return STATUS_SUCCESS;
}
