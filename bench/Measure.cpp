// The shared measured loops.
#include "bench/Measure.h"

#include <string>

#include "bench/Figures.h"
#include "platform/base/Faults.h"

namespace ferrowyn::bench {
namespace {

benchmark::Counter PerIteration(std::uint64_t n) {
  return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
}

}  // namespace

HostTally::HostTally() : requestsBefore_(faults::Uses("DeviceIoControl")) {}

void HostTally::Take(sim::Bridge& bridge) {
  const WireTally tally = TakeTally(bridge);
  total_.transfers += tally.transfers;
  total_.control += tally.control;
  total_.commands += tally.commands;
  total_.bytes += tally.bytes;
}

void HostTally::Report(benchmark::State& state) const {
  state.counters["transfers"] = PerIteration(total_.transfers);
  state.counters["control_transfers"] = PerIteration(total_.control);
  state.counters["commands"] = PerIteration(total_.commands);
  state.counters["wire_bytes"] = PerIteration(total_.bytes);
  state.counters["requests"] = PerIteration(faults::Uses("DeviceIoControl") - requestsBefore_);
}

void MeasureHost(benchmark::State& state, sim::Bridge& bridge, const HostSteps& steps) {
  HostTally tally;
  for (auto _ : state) {
    Require(steps.operation(), std::string(steps.what) + " failed");
    if (steps.followUps) WaitForQuiet(bridge);
    state.PauseTiming();
    while (ExchangeOpen(bridge)) WaitForQuiet(bridge);
    tally.Take(bridge);
    if (steps.after) steps.after();
    state.ResumeTiming();
  }
  tally.Report(state);
}

Replay Record(sim::Bridge& bridge, const std::function<bool()>& operation, const char* what) {
  Require(operation(), std::string(what) + " failed");
  do WaitForQuiet(bridge);
  while (ExchangeOpen(bridge));
  return Replay(bridge);
}

void MeasureReplay(benchmark::State& state, sim::Bridge& bridge, Replay& replay, sim::FingerId finger,
                   const std::function<void()>& reset) {
  if (reset) reset();
  for (auto _ : state) {
    if (finger != sim::kNoFinger) bridge.PlaceFinger(sim::Finger::WithNumber(finger));
    Require(replay.SendTo(bridge), "the same transfers at the bridge went otherwise");
    if (finger != sim::kNoFinger) bridge.LiftFinger();
    state.PauseTiming();
    bridge.ClearLog();
    if (reset) reset();
    state.ResumeTiming();
  }
  state.counters["transfers"] = static_cast<double>(replay.Size());
  state.counters["control_transfers"] = static_cast<double>(replay.ControlCount());
}

}  // namespace ferrowyn::bench
