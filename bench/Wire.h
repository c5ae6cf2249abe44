// What crossed the wire during a measured stretch, and the same transfers sent again
// straight at the bridge's backend: the device's share of an operation without the host
// stack above it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/Bridge.h"

namespace ferrowyn::bench {

struct WireTally {
  std::uint64_t transfers = 0;  // bulk and control transfers
  std::uint64_t control = 0;    // control transfers (vendor requests) among them
  std::uint64_t bytes = 0;      // bytes that moved either way
  std::uint64_t commands = 0;   // command exchanges
};

// Waits (sleeping, so it costs next to no CPU) until the host has left the bridge alone for a
// few milliseconds: follow-up commands the driver sends after a request has completed
// belong to that request.
void WaitForQuiet(sim::Bridge& bridge);
// Whether the last command exchange is still half done (this copies the log: call it with
// the timing paused).
bool ExchangeOpen(const sim::Bridge& bridge);

// Tallies the bridge's log and clears it.
WireTally TakeTally(sim::Bridge& bridge);

// The transfers of the bridge's log (resets included), in order, to be sent again.
class Replay {
 public:
  // Takes the log of `bridge` (and clears it).
  explicit Replay(sim::Bridge& bridge);
  Replay() = default;
  // Sends every transfer again on `bridge`, as the host sent it; false when one of them
  // ended otherwise than it did the first time.
  bool SendTo(sim::Bridge& bridge);
  std::size_t Size() const { return transfers_.size(); }
  // The control transfers among them.
  std::size_t ControlCount() const;

 private:
  std::vector<sim::Transfer> transfers_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace ferrowyn::bench
