// A pattern played on voices of any kind with its kit's pads: the voices
// that play pads do so at the pad's level and cut the other pads of their
// choke group, as every front-end plays a kit's pattern.
#pragma once

#include <vector>

#include "document/kit_file.h"
#include "document/pattern_sequencer.h"

namespace tobrin::instrument {

// Streams `resolved` over `voices` (one per pattern voice, set up with its
// start values) into `sink`, as StreamPattern does; the voices that play
// pads of `kit` (none when null) are wrapped as PadVoices first.
tobrin::document::StreamedSound StreamKitPattern(const tobrin::document::ResolvedPattern& resolved,
                                                std::vector<tobrin::document::SequencedVoice*> voices, int triggerIndex,
                                                const tobrin::document::Kit* kit,
                                                const tobrin::document::SequenceLength& length,
                                                tobrin::document::SampleSink& sink,
                                                const tobrin::document::SequencerProgress& progress = {});

}  // namespace tobrin::instrument
