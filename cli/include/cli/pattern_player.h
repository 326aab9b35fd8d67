// Plays a resolved pattern on a loaded module: one instance per voice,
// sequenced by the document library.
#pragma once

#include "cli/module_voice.h"
#include "document/kit_file.h"
#include "machine_host/machine_host.h"

namespace tobrin::cli {

// Creates and sets up one instance per voice with its start values, then
// streams the pattern over them into `sink` (see StreamPattern). The voices
// that play pads of `kit` do so at the pad's level and with its choke group.
StreamedSound StreamPatternOnModule(tobrin::machine_host::Module& module, const ResolvedPattern& resolved,
                                    const SequenceLength& length, SampleSink& sink,
                                    const SequencerProgress& progress = {}, const Kit* kit = nullptr);

}  // namespace tobrin::cli
