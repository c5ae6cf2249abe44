// The figures the benchmarks print: every one a ratio of two measurements of the same run, or
// a count. Benchmarks register with Google Benchmark as usual (process CPU time, so the
// driver's, the framework's and the unit's threads count too); a reporter keeps their runs
// instead of printing times, and the figures are worked out from them at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ferrowyn::bench {

// One finished benchmark: CPU seconds per iteration and its counters (per iteration).
struct Measured {
  double cpuSeconds = 0;
  double iterations = 0;
  std::map<std::string, double> counters;
  double Counter(const std::string& name) const;
};

class Results {
 public:
  void Add(const std::string& name, Measured measured) { runs_[name] = std::move(measured); }
  // Null when the benchmark did not run (filtered out, or it failed).
  const Measured* Find(const std::string& name) const;

 private:
  std::map<std::string, Measured> runs_;
};

// A figure: its name, what it means, and its value from the results (none when a run it
// needs is missing).
struct Figure {
  std::string name;
  std::string meaning;
  std::function<bool(const Results&, double&)> value;
};

// The benchmarks a file registers and the figures it derives from them.
class Suite {
 public:
  // A benchmark measured on process CPU time.
  benchmark::internal::Benchmark* Add(const std::string& name, std::function<void(benchmark::State&)> body);
  // numerator / denominator, CPU per iteration.
  void CpuRatio(const std::string& name, const std::string& meaning, const std::string& numerator,
                const std::string& denominator);
  // (through - device) / baseline, CPU per iteration: the host's own share of `through`.
  void HostShare(const std::string& name, const std::string& meaning, const std::string& through,
                 const std::string& device, const std::string& baseline);
  // A counter of one benchmark, per iteration.
  void Count(const std::string& name, const std::string& meaning, const std::string& benchmark,
             const std::string& counter);
  void Derived(Figure figure) { figures_.push_back(std::move(figure)); }

  // Runs what the command line selects and prints the figures; the number of figures that
  // could not be worked out (0 when all were).
  int RunAndPrint();

 private:
  std::vector<Figure> figures_;
};

Suite& Benchmarks();

// Stops the program with a message: a benchmark whose set-up fails measures nothing.
[[noreturn]] void Fail(const std::string& what);
inline void Require(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

}  // namespace ferrowyn::bench
