// Loading the adapter library: dlopen, process attach, the three exports and their tables.
#include "host/service/AdapterLibrary.h"

#include <dlfcn.h>

#include <cstdio>

#include "host/framework/FrameworkHost.h"

namespace ferrowyn::service {
namespace {

std::string Describe(const char* what, unsigned expected, unsigned actual) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s %u, expected %u", what, actual, expected);
  return text;
}

template <class Fn>
Fn Symbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

std::string AdapterLibraryPath(const std::string& location) {
  return ferrowyn::host::HostLibraryPath(kAdapterLibraryFile, location);
}

bool CheckInterfaceHeader(const WINBIO_ADAPTER_INTERFACE_VERSION& version, WINBIO_ADAPTER_TYPE type, SIZE_T size,
                          const WINBIO_ADAPTER_INTERFACE_VERSION& expectedVersion, WINBIO_ADAPTER_TYPE expectedType,
                          SIZE_T expectedSize, std::string* why) {
  std::string reason;
  if (version.MajorVersion != expectedVersion.MajorVersion)
    reason = Describe("major version", expectedVersion.MajorVersion, version.MajorVersion);
  else if (version.MinorVersion != expectedVersion.MinorVersion)
    reason = Describe("minor version", expectedVersion.MinorVersion, version.MinorVersion);
  else if (type != expectedType)
    reason = Describe("adapter type", expectedType, type);
  else if (size != expectedSize)
    reason = Describe("table size", static_cast<unsigned>(expectedSize), static_cast<unsigned>(size));
  if (why) *why = reason;
  return reason.empty();
}

std::unique_ptr<AdapterLibrary> AdapterLibrary::Load(const std::string& location, std::string* error) {
  std::unique_ptr<AdapterLibrary> library(new AdapterLibrary);
  auto fail = [&](const std::string& why) -> std::unique_ptr<AdapterLibrary> {
    if (error) *error = library->path_ + ": " + why;
    return nullptr;  // the destructor detaches and closes what was done
  };
  library->path_ = AdapterLibraryPath(location);
  library->handle_ = dlopen(library->path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library->handle_) {
    const char* reason = dlerror();
    return fail(reason ? reason : "dlopen failed");
  }
  library->dllMain_ = Symbol<PDLL_MAIN_FN>(library->handle_, "DllMain");
  library->querySensor_ = Symbol<PWINBIO_QUERY_SENSOR_INTERFACE_FN>(library->handle_, "WbioQuerySensorInterface");
  library->queryEngine_ = Symbol<PWINBIO_QUERY_ENGINE_INTERFACE_FN>(library->handle_, "WbioQueryEngineInterface");
  library->queryStorage_ = Symbol<PWINBIO_QUERY_STORAGE_INTERFACE_FN>(library->handle_, "WbioQueryStorageInterface");
  if (!library->dllMain_) return fail("no DllMain");
  if (!library->querySensor_ || !library->queryEngine_ || !library->queryStorage_) return fail("an export is missing");

  library->dllMain_(library->handle_, DLL_PROCESS_ATTACH, nullptr);
  library->attached_ = true;

  // The exports are called from this one thread: the sensor export writes its shared table.
  if (FAILED(library->querySensor_(&library->sensor_)) || !library->sensor_) return fail("no sensor table");
  if (FAILED(library->queryEngine_(&library->engine_)) || !library->engine_) return fail("no engine table");
  if (FAILED(library->queryStorage_(&library->storage_)) || !library->storage_) return fail("no storage table");

  std::string why;
  const auto* sensor = library->sensor_;
  if (!CheckInterfaceHeader(sensor->Version, sensor->Type, sensor->Size, WINBIO_SENSOR_INTERFACE_VERSION_6,
                            WINBIO_ADAPTER_TYPE_SENSOR, sizeof(WINBIO_SENSOR_INTERFACE), &why))
    return fail("sensor table: " + why);
  const auto* engine = library->engine_;
  if (!CheckInterfaceHeader(engine->Version, engine->Type, engine->Size, WINBIO_ENGINE_INTERFACE_VERSION_6,
                            WINBIO_ADAPTER_TYPE_ENGINE, sizeof(WINBIO_ENGINE_INTERFACE), &why))
    return fail("engine table: " + why);
  const auto* storage = library->storage_;
  if (!CheckInterfaceHeader(storage->Version, storage->Type, storage->Size, WINBIO_STORAGE_INTERFACE_VERSION_5,
                            WINBIO_ADAPTER_TYPE_STORAGE, sizeof(WINBIO_STORAGE_INTERFACE), &why))
    return fail("storage table: " + why);
  return library;
}

AdapterLibrary::~AdapterLibrary() {
  if (attached_ && dllMain_) dllMain_(handle_, DLL_PROCESS_DETACH, nullptr);
  if (handle_) dlclose(handle_);
}

}  // namespace ferrowyn::service
