// Bring-up of the service stack for one run of the tool.
#include "host/ferrowyn/ServiceRun.h"

#include "host/ferrowyn/Hex.h"

namespace ferrowyn::tool {

ServiceRun::~ServiceRun() {
  unit_.reset();
  library_.reset();
  host_.Shutdown();
}

bool ServiceRun::Open(const Options& options, std::string& error, UnitPlan plan) {
  ConfigureHostSmbios(options);
  bridge_ = std::make_unique<BridgeRun>(options.bridge);
  if (!host_.Start(bridge_->DeviceConfig(), options.library)) {
    error = host_.Error();
    return false;
  }
  library_ = service::AdapterLibrary::Load(options.adapterLibrary, &error);
  if (!library_) return false;
  if (plan.prepare && !plan.prepare(plan.unit, error)) return false;
  unit_ = std::make_unique<service::BiometricUnit>(*library_, plan.unit);
  const auto step = [&error](const char* name, HRESULT result) {
    if (SUCCEEDED(result)) return true;
    error = std::string(name) + " failed with " + FormatHex32(static_cast<std::uint32_t>(result));
    return false;
  };
  return step("opening the sensor", unit_->OpenSensor()) && step("configuring the unit", unit_->Configure()) &&
         step("activating the unit", unit_->Activate());
}

}  // namespace ferrowyn::tool
