// Runs the registered Google Benchmarks quietly and prints one "BENCH <name> <value> <unit>" line
// per reported figure. A benchmark reports a figure by setting a counter named "BENCH:<name>:<unit>".
// A benchmark checks that it measures what its name says with velmora::bench::require: a check that
// does not hold prints no figure, names the benchmark and the check on stderr, and the program
// exits with 1, so a changed rule cannot leave a number that measures something else.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace velmora::bench {

class BenchLineReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::fprintf(stderr, "bench: %s does not measure what it names: %s\n", run.benchmark_name().c_str(),
                     run.error_message.c_str());
        failed_ = true;
        continue;
      }
      for (const auto& [key, counter] : run.counters) {
        if (key.rfind("BENCH:", 0) != 0) continue;
        auto second = key.find(':', 6);
        std::string name = key.substr(6, second - 6);
        std::string unit = second == std::string::npos ? "" : key.substr(second + 1);
        std::printf("BENCH %s %.4g %s\n", name.c_str(), double(counter), unit.c_str());
      }
    }
    std::fflush(stdout);
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// Stops the benchmark with an error when `holds` is false; returns `holds`, so that a caller can
// leave at once: `if (!require(state, grown == 25, "25 grown units")) return;`.
inline bool require(benchmark::State& state, bool holds, const std::string& what) {
  if (!holds) state.SkipWithError(("precondition failed: " + what).c_str());
  return holds;
}

inline int runAll(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchLineReporter reporter;
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (ran == 0) std::fprintf(stderr, "bench: no benchmark ran\n");
  return reporter.failed() || ran == 0 ? 1 : 0;
}

}  // namespace velmora::bench

#define VELMORA_BENCH_MAIN() \
  int main(int argc, char** argv) { return velmora::bench::runAll(argc, argv); }
