// Touching the simulated sensor during a run: --touch MS puts the finger (the default one,
// or the one the bridge option finger= names) on the bridge's sensor MS milliseconds (of the
// stand-in clock) after the request went out, so a capture request that waits for a finger
// completes, as it would when a user touches. identify and verify touch after a short delay
// unless told otherwise; --touch off leaves the sensor untouched.
#pragma once

#include <string>
#include <string_view>
#include <thread>

#include "sim/Bridge.h"

namespace ferrowyn::tool {

struct Options;

// The handler of --touch in the option table; false with a message.
bool ApplyTouch(Options& options, std::string_view value, std::string& error);

// Places the finger after the delay on a thread of its own; the destructor waits for it.
class SensorTouch {
 public:
  SensorTouch(sim::Bridge& bridge, std::uint32_t delayMs, const sim::Finger& finger = {});
  ~SensorTouch();
  SensorTouch(const SensorTouch&) = delete;
  SensorTouch& operator=(const SensorTouch&) = delete;

 private:
  std::thread thread_;
};

}  // namespace ferrowyn::tool
