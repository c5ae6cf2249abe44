// The display mode and the two follow-up commands. Their meaning is the device's own: the
// bridge counts them and keeps the last display mode, and changes nothing else.
#include "sim/commands/Commands.h"

namespace ferrowyn::sim::commands {

constexpr std::uint8_t kDisplayOn = 3;
constexpr std::uint8_t kDisplayOff = 4;

void Op11(Device& device, Exchange& exchange) {
  (void)exchange;
  ++device.activity.op11;
}

void Op15(Device& device, Exchange& exchange) {
  (void)exchange;
  ++device.activity.op15;
}

// 05/16 p2 = 3 (display on) or 4 (display off).
void DisplayMode(Device& device, Exchange& exchange) {
  const std::uint8_t mode = exchange.block.p2;
  if (mode != kDisplayOn && mode != kDisplayOff) {
    exchange.parameterViolation = "display mode";
    return exchange.Fail(device_status::kInvalidParameter);
  }
  device.activity.displayMode = mode;
  ++device.activity.displayModeCommands;
}

}  // namespace ferrowyn::sim::commands
