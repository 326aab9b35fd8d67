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
tobrin_document::StreamedSound StreamKitPattern(const tobrin_document::ResolvedPattern& resolved,
                                                std::vector<tobrin_document::SequencedVoice*> voices, int triggerIndex,
                                                const tobrin_document::Kit* kit,
                                                const tobrin_document::SequenceLength& length,
                                                tobrin_document::SampleSink& sink,
                                                const tobrin_document::SequencerProgress& progress = {});

}  // namespace tobrin::instrument
