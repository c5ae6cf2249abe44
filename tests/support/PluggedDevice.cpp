// The hardware IDs of a bridge and the device config that plugs it in.
#include "tests/support/PluggedDevice.h"

#include <cstdio>

#include "platform/base/Utf16.h"

namespace ferrowyn::testing {

// Turns a bridge's USB ids into the hardware IDs and the config that the framework host starts a
// device from. The one-argument overload supplies a bridge if needed and hands over to the
// two-argument one.
std::vector<std::u16string> HardwareIdsOf(const ferrowyn::sim::BridgeState& state) {
  char full[64];
  char plain[64];
  // Each id is padded to four upper-case hex digits, so 0x1a becomes 001A.
  std::snprintf(full, sizeof full, "USB\\VID_%04X&PID_%04X&REV_%04X", state.vendorId, state.productId, state.revision);
  std::snprintf(plain, sizeof plain, "USB\\VID_%04X&PID_%04X", state.vendorId, state.productId);
  return {ferrowyn::text::FromUtf8(full), ferrowyn::text::FromUtf8(plain)};
}

ferrowyn::wdf::DeviceConfig PluggedDevice(std::shared_ptr<ferrowyn::usb::UsbBackend> usb,
                                          const ferrowyn::sim::BridgeState& state) {
  ferrowyn::wdf::DeviceConfig config;
  config.hardwareIds = HardwareIdsOf(state);
  config.usb = std::move(usb);
  return config;
}

ferrowyn::wdf::DeviceConfig PluggedDevice(std::shared_ptr<ferrowyn::sim::Bridge> bridge) {
  if (!bridge) bridge = std::make_shared<ferrowyn::sim::Bridge>();
  // Copied out before the call below, because the bridge pointer is moved away in the same
  // argument list.
  const ferrowyn::sim::BridgeState state = bridge->State();
  return PluggedDevice(std::move(bridge), state);
}

}  // namespace ferrowyn::testing
