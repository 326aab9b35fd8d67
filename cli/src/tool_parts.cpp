/*
 * Loads the plotting and sound card code from shared libraries under the tool's prefix when a
 * command first needs it, so other commands run without those libraries. Each library's entry
 * function returns a table of functions, and the callers here turn the outcomes of those functions
 * into exit statuses or ToolErrors.
 */
#include "cli/tool_parts.h"

#include <dlfcn.h>

#include "cli/module_location.h"
#include "cli/sound_plot.h"
#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

// The table that `entry` of the library at `below` (under the tool's
// prefix) returns; the library stays loaded until the tool exits.
const void* LoadPart(const char* below, const char* entry, const char* what) {
  const std::string path = (ToolPrefix() / below).string();
  // RTLD_NOW binds every function at once, so an unresolved one fails here with a reason and not
  // in the middle of a run. RTLD_LOCAL keeps the library's symbols from libraries loaded later.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    throw ToolError("cannot load " + std::string(what) + " from '" + path + "': " + (reason != nullptr ? reason : "unknown reason") +
                        " (an incomplete installation?)",
                    kExitFailure);
  }
  using Entry = const void* (*)();
  auto* function = reinterpret_cast<Entry>(dlsym(library, entry));
  const void* table = function != nullptr ? function() : nullptr;
  if (table == nullptr) throw ToolError("'" + path + "' is not the tool's " + std::string(what) + " (no " + entry + ")", kExitFailure);
  return table;
}

}  // namespace

const PlotPart& LoadPlotPart() {
  // Loaded once. If LoadPart throws, the static stays uninitialised and the next call tries again.
  static const auto* part = static_cast<const PlotPart*>(LoadPart(TOBRIN_PLOT_PART_IN_PREFIX, kPlotPartEntry, "the plotting part"));
  return *part;
}

const SoundCardPart& LoadSoundCardPart() {
  static const auto* part =
      static_cast<const SoundCardPart*>(LoadPart(TOBRIN_SOUND_CARD_PART_IN_PREFIX, kSoundCardPartEntry, "the sound card part"));
  return *part;
}

// A status without `failed` is passed on as the exit status, even when it is not zero.
int StatusOf(const PartOutcome& outcome) {
  if (outcome.failed) throw ToolError(outcome.message, outcome.status);
  return outcome.status;
}

void WritePlot(TemporaryFile& file, const std::vector<float>& samples, const std::string& title) {
  const PartOutcome drawn = LoadPlotPart().drawPlot(file.Descriptor(), samples, title);
  // Throwing before MoveIntoPlace leaves the target untouched, and the temporary file goes with
  // its owner.
  if (drawn.failed) throw ToolError("cannot write '" + file.Target() + "': " + drawn.message, kExitFailure);
  file.MoveIntoPlace();
}

int RunDevices() { return StatusOf(LoadSoundCardPart().listDevices()); }

}  // namespace tobrin::cli
