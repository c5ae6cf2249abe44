// The whole stack: the service host's unit (sensor, engine and, when asked, storage adapters
// of the loaded adapter library) over the driver on the bridge, meeting it only through the
// I/O stand-in. Captures run the service's capture cycle.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/DriverOnBridge.h"
#include "host/service/CaptureControl.h"
#include "host/service/ServiceHost.h"
#include "tests/support/TempFileRoot.h"

namespace ferrowyn::bench {

class ServiceOnDriver {
 public:
  // The database file a unit with storage opens, as a Windows path and below the root.
  static constexpr char16_t kDatabasePath[] = u"C:/WinBioDatabases/{bench}.DAT";
  using PrepareRoot = std::function<void(const std::filesystem::path& databaseFile)>;

  // With `storage`, the unit has a database below a fresh file root, made at configuration
  // unless `prepare` has put a file there first.
  explicit ServiceOnDriver(sim::BridgeConfig config, bool storage = false, const PrepareRoot& prepare = {});
  ~ServiceOnDriver();
  ServiceOnDriver(const ServiceOnDriver&) = delete;
  ServiceOnDriver& operator=(const ServiceOnDriver&) = delete;

  DriverOnBridge& Driver() { return *driver_; }
  sim::Bridge& Bridge() { return driver_->Bridge(); }
  service::BiometricUnit& Unit() { return *unit_; }
  WINBIO_PIPELINE& Pipeline() { return *unit_->Pipeline(); }
  service::AdapterLibrary& Library() { return *library_; }
  const GUID& DatabaseId() const { return unit_->Options().database.databaseId; }
  const std::filesystem::path& DatabaseFile() const { return databaseFile_; }

 private:
  testing::TempFileRoot root_;
  bool rooted_ = false;
  std::filesystem::path databaseFile_;
  std::unique_ptr<DriverOnBridge> driver_;
  std::unique_ptr<service::AdapterLibrary> library_;
  service::CaptureControl capture_{30000};
  std::unique_ptr<service::BiometricUnit> unit_;
};

}  // namespace ferrowyn::bench
