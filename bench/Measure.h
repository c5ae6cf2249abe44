// The measured loops the benchmarks share: the tallies of the host side, and the same
// transfers sent again straight at the bridge.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "bench/Wire.h"
#include "sim/Finger.h"

namespace ferrowyn::bench {

// What the host side sent during a benchmark, kept as its counters per iteration:
// "transfers", "control_transfers", "commands", "wire_bytes" and "requests" (the control
// requests clients sent through DeviceIoControl).
class HostTally {
 public:
  HostTally();
  // Tallies the bridge's log and clears it (call it with the timing paused).
  void Take(sim::Bridge& bridge);
  void Report(benchmark::State& state) const;

 private:
  std::uint64_t requestsBefore_;
  WireTally total_;
};

// Runs `operation` (it must succeed) once per iteration, with `followUps` the commands the
// driver sends after it on its own included (waited for, sleeping, in the measurement);
// `after`, outside the measurement, undoes what it left. Reports the host tally.
struct HostSteps {
  std::function<bool()> operation;
  const char* what;
  bool followUps = true;
  std::function<void()> after;
};
void MeasureHost(benchmark::State& state, sim::Bridge& bridge, const HostSteps& steps);

// Runs `operation` once (it must succeed), waits for its follow-ups and takes what crossed
// the wire.
Replay Record(sim::Bridge& bridge, const std::function<bool()>& operation, const char* what);

// Sends `replay` at the bridge once per iteration, with `finger` on the sensor meanwhile
// (sim::kNoFinger: none); `reset`, outside the measurement, puts the device back as it was
// before each. Counters "transfers" and "control_transfers".
void MeasureReplay(benchmark::State& state, sim::Bridge& bridge, Replay& replay, sim::FingerId finger,
                   const std::function<void()>& reset = {});

}  // namespace ferrowyn::bench
