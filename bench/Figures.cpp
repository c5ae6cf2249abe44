// The reporter that keeps the runs, and the figures printed from them.
#include "bench/Figures.h"

#include <cstdio>
#include <cstdlib>

namespace ferrowyn::bench {
namespace {

class KeepingReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit KeepingReporter(Results& results) : results_(results) {}
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
        continue;
      }
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      Measured measured;
      measured.iterations = static_cast<double>(run.iterations);
      measured.cpuSeconds = run.cpu_accumulated_time / measured.iterations;
      for (const auto& [name, counter] : run.counters) measured.counters[name] = counter.value;
      results_.Add(run.run_name.function_name, std::move(measured));
    }
  }

 private:
  Results& results_;
};

}  // namespace

double Measured::Counter(const std::string& name) const {
  const auto found = counters.find(name);
  return found == counters.end() ? 0 : found->second;
}

const Measured* Results::Find(const std::string& name) const {
  const auto found = runs_.find(name);
  return found == runs_.end() ? nullptr : &found->second;
}

benchmark::internal::Benchmark* Suite::Add(const std::string& name, std::function<void(benchmark::State&)> body) {
  return benchmark::RegisterBenchmark(name.c_str(), [body = std::move(body)](benchmark::State& state) { body(state); })
      ->MeasureProcessCPUTime()
      ->Unit(benchmark::kMicrosecond);
}

void Suite::CpuRatio(const std::string& name, const std::string& meaning, const std::string& numerator,
                     const std::string& denominator) {
  figures_.push_back({name, meaning, [=](const Results& results, double& value) {
                        const Measured* top = results.Find(numerator);
                        const Measured* bottom = results.Find(denominator);
                        if (top == nullptr || bottom == nullptr || bottom->cpuSeconds <= 0) return false;
                        value = top->cpuSeconds / bottom->cpuSeconds;
                        return true;
                      }});
}

void Suite::HostShare(const std::string& name, const std::string& meaning, const std::string& through,
                      const std::string& device, const std::string& baseline) {
  figures_.push_back({name, meaning, [=](const Results& results, double& value) {
                        const Measured* top = results.Find(through);
                        const Measured* less = results.Find(device);
                        const Measured* bottom = results.Find(baseline);
                        if (top == nullptr || less == nullptr || bottom == nullptr || bottom->cpuSeconds <= 0)
                          return false;
                        value = (top->cpuSeconds - less->cpuSeconds) / bottom->cpuSeconds;
                        return true;
                      }});
}

void Suite::Count(const std::string& name, const std::string& meaning, const std::string& benchmark,
                  const std::string& counter) {
  figures_.push_back({name, meaning, [=](const Results& results, double& value) {
                        const Measured* run = results.Find(benchmark);
                        if (run == nullptr || run->counters.count(counter) == 0) return false;
                        value = run->Counter(counter);
                        return true;
                      }});
}

int Suite::RunAndPrint() {
  Results results;
  KeepingReporter reporter(results);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int missing = 0;
  for (const Figure& figure : figures_) {
    double value = 0;
    if (!figure.value(results, value)) {
      ++missing;
      continue;
    }
    std::printf("%-44s %12.3f   %s\n", figure.name.c_str(), value, figure.meaning.c_str());
  }
  std::fflush(stdout);
  return missing;
}

Suite& Benchmarks() {
  static Suite suite;
  return suite;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "ferrowyn_bench: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace ferrowyn::bench
