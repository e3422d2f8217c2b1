// Runs the registered Google Benchmarks quietly and prints one "BENCH <name> <value> <unit>" line
// per reported figure. A benchmark reports a figure by setting a counter named "BENCH:<name>:<unit>".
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
};

inline int runAll(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchLineReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace velmora::bench

#define VELMORA_BENCH_MAIN() \
  int main(int argc, char** argv) { return velmora::bench::runAll(argc, argv); }
