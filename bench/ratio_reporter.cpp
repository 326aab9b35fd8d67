/*
 * Keeps one measure per case while the usual console output goes on, and turns the measures into a
 * ratio table once the last benchmark is done. ReportRuns fills two maps under the same case name,
 * Finalize prints from them, and RunWithRatios wraps both in the library's start and shutdown.
 */
#include "bench/ratio_reporter.h"

#include "bench/ratio_table.h"

namespace tobrin::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // With repetitions, the median stands for the case (it comes last).
    if (run.error_occurred) continue;
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    std::string name = run.benchmark_name();
    // Cuts the aggregate's suffix: "Render_Noise/engine_median" becomes "Render_Noise/engine".
    if (run.run_type == Run::RT_Aggregate) name = name.substr(0, name.rfind('_'));
    const auto counter = run.counters.find(counter_);
    const double measure = counter != run.counters.end() ? static_cast<double>(counter->second) : run.GetAdjustedRealTime();
    const auto slash = name.find('/');
    if (slash == std::string::npos) continue;
    const std::string base = name.substr(0, slash);
    const std::string variant = name.substr(slash + 1);
    // Matches by prefix, so "engine/repeats:3" counts too, while "sse2" enters neither map. A
    // later measure of the same case replaces the earlier one.
    if (variant.rfind("engine", 0) == 0) engine_[base] = measure;
    if (variant.rfind("literal", 0) == 0) literal_[base] = measure;
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  PrintRatioTable(engine_, literal_, displayScale_, displayUnit_);
}

int RunWithRatios(int argc, char** argv, const std::string& counter, double displayScale, const std::string& displayUnit) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(counter, displayScale, displayUnit);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tobrin::bench
