// Plays a pattern the way a tracker host does: one machine instance per
// voice, one parameter block per voice and tick, mixed into one track.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/note_render.h"
#include "cli/parameter_settings.h"
#include "cli/pattern_file.h"
#include "cli/voice_values.h"
#include "machine_host/machine_host.h"

namespace tobrin_cli {

// A pattern with every setting resolved against the module's table.
struct ResolvedPattern {
  const Pattern* pattern = nullptr;
  std::vector<ParameterValues> voiceValues;                  // start values of each voice
  std::vector<std::vector<ResolvedSetting>> rowSettings;     // per row of pattern->rows
};

// Renders the pattern. Each voice's instance is set up and given its start
// values first. Then, tick by tick, every voice's block holds the row's new
// values and its Trigger (volume) where a row of this tick names the voice,
// and no-value marks everywhere else; ApplyParameters runs on every voice;
// the tick's samples are rendered in calls of at most kRenderBlock samples
// and the voices added together. Passes repeat `loops` times. The sound ends
// once every voice has fallen silent after the last row (at the end of the
// last Render call that wrote samples, and no earlier than the last row's
// tick), or at `maxSamples`.
RenderedSound PlayPattern(machine_host::Module& module, const ResolvedPattern& resolved, int64_t maxSamples);

}  // namespace tobrin_cli
