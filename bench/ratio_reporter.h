// Console output of Google Benchmark plus, at the end, the speed ratio of
// every benchmark pair "<case>/engine" and "<case>/literal": how many times
// faster the engine does the same work.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tobrin::bench {

// The measure of one run that the ratio compares: the counter `counter`
// if the run has it (lower is faster, e.g. seconds per sample), else real
// time per iteration; printed times `displayScale` in `displayUnit`.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string counter, double displayScale, std::string displayUnit)
      : counter_(std::move(counter)), displayScale_(displayScale), displayUnit_(std::move(displayUnit)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::string counter_;
  double displayScale_;
  std::string displayUnit_;
  std::map<std::string, double> engine_;
  std::map<std::string, double> literal_;
};

// Runs the benchmarks registered in this program with a RatioReporter.
int RunWithRatios(int argc, char** argv, const std::string& counter, double displayScale, const std::string& displayUnit);

}  // namespace tobrin::bench
