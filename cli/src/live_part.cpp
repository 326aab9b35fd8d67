// The live part's one export: its table of calls (cli/tool_parts.h).
#include "cli/live_session.h"
#include "cli/part_outcome.h"
#include "cli/tool_parts.h"

namespace tobrin::cli {
namespace {

PartOutcome PlayCall(const LiveOptions& options) {
  return OutcomeOf([&] { return PlayLive(options); });
}

constexpr LivePart kLivePart{PlayCall};

}  // namespace
}  // namespace tobrin::cli

extern "C" __attribute__((visibility("default"))) const void* tobrin_live_part() { return &tobrin::cli::kLivePart; }
