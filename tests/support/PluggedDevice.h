// A framework device plugged into the simulated bridge, with the hardware IDs the bridge's
// USB ids give it: bring-up needs a USB device to start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/usb/UsbBackend.h"
#include "platform/wdf/FrameworkControl.h"
#include "sim/Bridge.h"

namespace ferrowyn::testing {

// "USB\VID_xxxx&PID_yyyy&REV_zzzz" and "USB\VID_xxxx&PID_yyyy" of a bridge state.
std::vector<std::u16string> HardwareIdsOf(const ferrowyn::sim::BridgeState& state);

// A device on `usb` (the bridge, or a test's wrapper around it) with the hardware IDs of
// the bridge state.
ferrowyn::wdf::DeviceConfig PluggedDevice(std::shared_ptr<ferrowyn::usb::UsbBackend> usb,
                                          const ferrowyn::sim::BridgeState& state);
// A device plugged into `bridge` (a fresh simulated bridge when none is given).
ferrowyn::wdf::DeviceConfig PluggedDevice(std::shared_ptr<ferrowyn::sim::Bridge> bridge = nullptr);

}  // namespace ferrowyn::testing
