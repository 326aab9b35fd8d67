// Plays a resolved pattern on a loaded module: one instance per voice,
// sequenced by the document library, with the progress bar.
#pragma once

#include <cstdint>

#include "cli/module_voice.h"
#include "cli/note_render.h"
#include "document/kit_file.h"
#include "machine_host/machine_host.h"

namespace tobrin_cli {

// Creates and sets up one instance per voice with its start values, then
// sequences the pattern over them (see SequencePattern). The voices that
// play pads of `kit` do so at the pad's level and with its choke group.
RenderedSound PlayPattern(machine_host::Module& module, const ResolvedPattern& resolved, int64_t maxSamples,
                          const Kit* kit = nullptr);

}  // namespace tobrin_cli
