// The plotting part's one export: its table of calls (cli/tool_parts.h).
#include "cli/part_outcome.h"
#include "cli/plot_drawing.h"
#include "cli/tool_parts.h"

namespace tobrin::cli {
namespace {

PartOutcome DrawPlotCall(int descriptor, const std::vector<float>& samples, const std::string& title) {
  PartOutcome outcome;
  outcome.message = DrawPlot(descriptor, samples, title);
  outcome.failed = !outcome.message.empty();
  outcome.status = outcome.failed ? kExitFailure : 0;
  return outcome;
}

constexpr PlotPart kPlotPart{DrawPlotCall};

}  // namespace
}  // namespace tobrin::cli

extern "C" __attribute__((visibility("default"))) const void* tobrin_plot_part() { return &tobrin::cli::kPlotPart; }
