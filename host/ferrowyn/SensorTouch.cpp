// The --touch option and the delayed touch of the simulated sensor.
#include "host/ferrowyn/SensorTouch.h"

#include <charconv>

#include "host/ferrowyn/Options.h"
#include "platform/win32/Win32.h"

namespace ferrowyn::tool {

namespace {
// Parses the touch delay and carries it out on a separate thread, which sleeps and then places a
// finger on the simulated bridge while the caller is blocked in its request.
constexpr std::uint32_t kMaxTouchDelayMs = 3600000;
}  // namespace

bool ApplyTouch(Options& options, std::string_view value, std::string& error) {
  if (value == "off") {
    options.noTouch = true;
    return true;
  }
  std::uint32_t delay = 0;
  const auto [end, result] = std::from_chars(value.data(), value.data() + value.size(), delay);
  if (value.empty() || result != std::errc() || end != value.data() + value.size() || delay > kMaxTouchDelayMs) {
    error = "--touch wants a delay in milliseconds from 0 to " + std::to_string(kMaxTouchDelayMs) + " (or off)";
    return false;
  }
  options.touchDelayMs = delay;
  options.noTouch = false;
  return true;
}

SensorTouch::SensorTouch(sim::Bridge& bridge, std::uint32_t delayMs, const sim::Finger& finger)
    : thread_([&bridge, delayMs, finger] {
        Sleep(delayMs);
        bridge.PlaceFinger(finger);
      }) {}

// Waits for the full delay and the touch, since the thread cannot be cancelled; the bridge it
// holds by reference must live until then.
SensorTouch::~SensorTouch() { thread_.join(); }

}  // namespace ferrowyn::tool
