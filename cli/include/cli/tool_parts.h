// The parts of the tool that need large libraries live in shared libraries
// of their own beside the module (<prefix>/lib/tobrin/): pictures (cairo,
// FFTW) in libtobrin-plot.so, the sound card (PortAudio and what it opens)
// in libtobrin-soundcard.so. A command loads a part only when it uses it,
// so that the others start without those libraries. Each part exports one
// C function that returns its table of calls; every call returns its
// outcome as a value, so nothing is thrown across the boundary.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"

namespace tobrin::cli {

// What a call into a part ended with: done with `status`, or failed with
// the message and exit status of the ToolError it met.
struct PartOutcome {
  int status = 0;
  bool failed = false;
  std::string message;
};

struct PlotPart {
  // Draws the plot of `samples` (16-bit scale, 44100 Hz) with `title` and
  // writes the PNG to `descriptor`. Failed: the reason it could not.
  PartOutcome (*drawPlot)(int descriptor, const std::vector<float>& samples, const std::string& title);
};

struct SoundCardPart {
  PartOutcome (*play)(const PlayOptions& options);  // as PlayInRealTime
  PartOutcome (*listDevices)();                    // prints what `tobrin devices` prints
};

inline constexpr char kPlotPartEntry[] = "tobrin_plot_part";
inline constexpr char kSoundCardPartEntry[] = "tobrin_sound_card_part";

// The loaded parts, each loaded once. Throw ToolError (failure) naming the
// library's path and the loader's reason when it is missing or unusable.
const PlotPart& LoadPlotPart();
const SoundCardPart& LoadSoundCardPart();

// The outcome's status, or its failure thrown as a ToolError.
int StatusOf(const PartOutcome& outcome);

}  // namespace tobrin::cli
