// The unit over the driver.
#include "bench/ServiceOnDriver.h"

#include <filesystem>

#include "bench/Figures.h"

namespace ferrowyn::bench {
namespace {
constexpr GUID kDatabaseId = {0x6b1f0a52, 0x93c4, 0x4d1e, {0x8a, 0x27, 0x3c, 0x5d, 0x90, 0xe1, 0x44, 0x7b}};
}  // namespace

ServiceOnDriver::ServiceOnDriver(sim::BridgeConfig config, bool storage, const PrepareRoot& prepare) {
  service::UnitOptions options;
  options.adapters.storage = storage;
  if (storage) {
    root_.Make("bench");
    rooted_ = true;
    std::filesystem::create_directories(root_.Path() / "C" / "WinBioDatabases");
    databaseFile_ = root_.Path() / "C" / "WinBioDatabases" / "{bench}.DAT";
    if (prepare) prepare(databaseFile_);
    options.database.databaseId = kDatabaseId;
    options.database.filePath = kDatabasePath;
    options.database.autoCreate = true;
  } else {
    options.crossCheckIdentities = false;
  }
  driver_ = std::make_unique<DriverOnBridge>(std::move(config));
  std::string error;
  library_ = service::AdapterLibrary::Load({}, &error);
  Require(library_ != nullptr, "the adapter library: " + error);
  unit_ = std::make_unique<service::BiometricUnit>(*library_, options);
  unit_->SetCaptureStep(capture_.Step());
  Require(unit_->OpenSensor() == S_OK, "the unit's sensor handle");
  Require(unit_->Configure() == S_OK, "the unit's configuration");
  Require(unit_->Activate() == S_OK, "the unit's activation");
  driver_->Bridge().ClearLog();
}

ServiceOnDriver::~ServiceOnDriver() {
  unit_.reset();
  library_.reset();
  driver_.reset();
  if (rooted_) root_.Restore();
}

}  // namespace ferrowyn::bench
