// The whole stack: the service host's unit (sensor, engine and, when asked, storage adapters
// of the loaded adapter library) over the driver on the bridge, meeting it only through the
// I/O stand-in. Captures run the service's capture cycle.
#pragma once

#include <memory>

#include "bench/DriverOnBridge.h"
#include "host/service/CaptureControl.h"
#include "host/service/ServiceHost.h"
#include "tests/support/TempFileRoot.h"

namespace ferrowyn::bench {

class ServiceOnDriver {
 public:
  // With `storage`, the unit has a database below a fresh file root, made at configuration.
  explicit ServiceOnDriver(sim::BridgeConfig config, bool storage = false);
  ~ServiceOnDriver();
  ServiceOnDriver(const ServiceOnDriver&) = delete;
  ServiceOnDriver& operator=(const ServiceOnDriver&) = delete;

  DriverOnBridge& Driver() { return *driver_; }
  sim::Bridge& Bridge() { return driver_->Bridge(); }
  service::BiometricUnit& Unit() { return *unit_; }
  WINBIO_PIPELINE& Pipeline() { return *unit_->Pipeline(); }
  service::AdapterLibrary& Library() { return *library_; }

 private:
  testing::TempFileRoot root_;
  bool rooted_ = false;
  std::unique_ptr<DriverOnBridge> driver_;
  std::unique_ptr<service::AdapterLibrary> library_;
  service::CaptureControl capture_{30000};
  std::unique_ptr<service::BiometricUnit> unit_;
};

}  // namespace ferrowyn::bench
