// The adapter library as the Biometric Service loads it: dlopen, the entry point called with
// process attach (and detach before dlclose, as the Windows loader does), and the three
// interface tables taken from the exports and checked (version, type, size) before any unit
// uses them.
#pragma once

#include <memory>
#include <string>

#include "platform/winbio/WinBioAdapter.h"

namespace ferrowyn::service {

inline constexpr char kAdapterLibraryFile[] = "libFerrowynAdapter.so";

// The adapter library to load: `location` when given (the file, or the folder holding it),
// else the folder named by FERROWYN_LIBRARY_DIR, else the program's own folder.
std::string AdapterLibraryPath(const std::string& location = {});

// Whether a table header is the one the service expects; the reason in `why` when not.
bool CheckInterfaceHeader(const WINBIO_ADAPTER_INTERFACE_VERSION& version, WINBIO_ADAPTER_TYPE type, SIZE_T size,
                          const WINBIO_ADAPTER_INTERFACE_VERSION& expectedVersion, WINBIO_ADAPTER_TYPE expectedType,
                          SIZE_T expectedSize, std::string* why);

class AdapterLibrary {
 public:
  // Loads the library, attaches it and takes the three tables; null with the reason in
  // `error` when a step fails (a library already attached is detached and closed again).
  static std::unique_ptr<AdapterLibrary> Load(const std::string& location = {}, std::string* error = nullptr);
  ~AdapterLibrary();  // process detach, then dlclose
  AdapterLibrary(const AdapterLibrary&) = delete;
  AdapterLibrary& operator=(const AdapterLibrary&) = delete;

  PWINBIO_SENSOR_INTERFACE SensorInterface() const { return sensor_; }
  PWINBIO_ENGINE_INTERFACE EngineInterface() const { return engine_; }
  PWINBIO_STORAGE_INTERFACE StorageInterface() const { return storage_; }

  // The exports themselves, for callers that test them.
  PWINBIO_QUERY_SENSOR_INTERFACE_FN QuerySensorInterface() const { return querySensor_; }
  PWINBIO_QUERY_ENGINE_INTERFACE_FN QueryEngineInterface() const { return queryEngine_; }
  PWINBIO_QUERY_STORAGE_INTERFACE_FN QueryStorageInterface() const { return queryStorage_; }
  const std::string& Path() const { return path_; }

 private:
  AdapterLibrary() = default;

  void* handle_ = nullptr;
  PDLL_MAIN_FN dllMain_ = nullptr;
  bool attached_ = false;
  PWINBIO_QUERY_SENSOR_INTERFACE_FN querySensor_ = nullptr;
  PWINBIO_QUERY_ENGINE_INTERFACE_FN queryEngine_ = nullptr;
  PWINBIO_QUERY_STORAGE_INTERFACE_FN queryStorage_ = nullptr;
  PWINBIO_SENSOR_INTERFACE sensor_ = nullptr;
  PWINBIO_ENGINE_INTERFACE engine_ = nullptr;
  PWINBIO_STORAGE_INTERFACE storage_ = nullptr;
  std::string path_;
};

}  // namespace ferrowyn::service
