// ferrowyn_bench: the host stack's cost on top of the device, as ratios and counts.
//
// Options are Google Benchmark's (--benchmark_filter=firmware, --benchmark_min_time=0.5);
// the clock's scale comes from FERROWYN_CLOCK_SCALE, 50 when unset, so the capture poll and
// the device's waits pass quickly and what is measured is the host's own work.
#include <cstdio>
#include <cstdlib>

#include "bench/Registry.h"
#include "platform/win32/Clock.h"

int main(int argc, char** argv) {
  if (std::getenv("FERROWYN_CLOCK_SCALE") == nullptr) ferrowyn::clock::SetScale(50);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  ferrowyn::bench::Suite& suite = ferrowyn::bench::Benchmarks();
  ferrowyn::bench::RegisterFirmware(suite);
  ferrowyn::bench::RegisterDriverIdentify(suite);
  ferrowyn::bench::RegisterStackIdentify(suite);
  ferrowyn::bench::RegisterStackEnrol(suite);
  ferrowyn::bench::RegisterSecureConnect(suite);
  ferrowyn::bench::RegisterStorageOpen(suite);
  const int missing = suite.RunAndPrint();
  if (missing > 0) std::printf("(%d figures not worked out: their benchmarks did not run)\n", missing);
  return 0;
}
