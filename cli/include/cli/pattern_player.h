// Plays a resolved pattern on a loaded module: one instance per voice,
// sequenced by the document library, with the progress bar.
#pragma once

#include <cstdint>

#include "cli/module_voice.h"
#include "cli/note_render.h"
#include "machine_host/machine_host.h"

namespace tobrin_cli {

// Creates and sets up one instance per voice with its start values, then
// sequences the pattern over them (see SequencePattern).
RenderedSound PlayPattern(machine_host::Module& module, const ResolvedPattern& resolved, int64_t maxSamples);

}  // namespace tobrin_cli
