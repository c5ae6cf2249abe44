// One run of the tool through the Biometric Service stand-in: the bridge, the driver
// brought up on it under the framework host, the adapter library loaded as the service
// loads it, and one biometric unit (sensor and engine adapters) configured and activated on
// the driver's device interface.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/ferrowyn/BridgeOptions.h"
#include "host/ferrowyn/Options.h"
#include "host/framework/FrameworkHost.h"
#include "host/service/ServiceHost.h"

namespace ferrowyn::tool {

// How the unit of a run is made: with or without its database, and a step that may look at
// the device (through a client handle of its own) and adjust the unit's options first.
struct UnitPlan {
  service::UnitOptions unit = NoDatabase();
  std::function<bool(service::UnitOptions& unit, std::string& error)> prepare;

  static service::UnitOptions NoDatabase() {
    service::UnitOptions options;
    options.adapters.storage = false;  // matching needs no database: the templates are the chip's
    return options;
  }
};

class ServiceRun {
 public:
  ServiceRun() = default;
  ~ServiceRun();  // the unit torn down, the library unloaded, the driver removed, the bridge saved
  ServiceRun(const ServiceRun&) = delete;
  ServiceRun& operator=(const ServiceRun&) = delete;

  // False with a message naming the step that failed.
  bool Open(const Options& options, std::string& error, UnitPlan plan = {});
  service::BiometricUnit& Unit() { return *unit_; }
  sim::Bridge& Bridge() { return bridge_->Bridge(); }

 private:
  // In the order of bring-up, so they go in the reverse one; the bridge is saved last.
  std::unique_ptr<BridgeRun> bridge_;
  host::FrameworkHost host_;
  std::unique_ptr<service::AdapterLibrary> library_;
  std::unique_ptr<service::BiometricUnit> unit_;
};

}  // namespace ferrowyn::tool
