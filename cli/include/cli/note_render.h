// Renders one note the way a tracker host plays a single hit.
#pragma once

#include <cstdint>

#include "cli/document_names.h"
#include "document/pattern_sequencer.h"
#include "machine_host/machine_host.h"

namespace tobrin::cli {

// Samples per Render call.
inline constexpr int32_t kRenderBlock = kSequencerBlock;

// Creates an instance, calls Setup, writes `values` with Trigger = `volume`
// into one block, applies it, clears the block and renders in calls of
// kRenderBlock samples into `sink` until Render returns false, the sink
// stops or `maxSamples` samples are written (the last call is shortened to
// end there). `progress` hears the samples done after each call.
StreamedSound StreamNote(tobrin::machine_host::Module& module, const ParameterValues& values, int volume, int64_t maxSamples,
                         SampleSink& sink, const SequencerProgress& progress = {});

}  // namespace tobrin::cli
