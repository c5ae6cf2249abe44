// Start-up and device information: the first commands of a device start.
#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {

// 05/13: the host starts using the device; whatever a previous host left in flight is dropped.
void Startup(Device& device, Exchange& exchange) {
  (void)exchange;
  device.ResetVolatile();
  ++device.activity.startups;
}

// 45/0D: samples per enrolment plus one, then the template slot count.
void GetDeviceInfo(Device& device, Exchange& exchange) {
  const std::uint8_t samples = device.state.enrollSamples;
  exchange.dataIn = {static_cast<std::uint8_t>(samples == 0xFF ? 0xFF : samples + 1), device.state.capacity};
}

}  // namespace ferrowyn::sim::commands
