// The pattern sequencer as a tracker host runs it, written out plainly: on
// every tick every voice's block is applied, in every call every voice is
// rendered, and the mix is kept whole. The model that the document
// library's sequencer is tested and measured against.
#pragma once

#include <cstdint>
#include <vector>

#include "document/pattern_sequencer.h"

namespace tobrin::document {

std::vector<float> LiteralSequence(const ResolvedPattern& resolved, const std::vector<SequencedVoice*>& voices,
                                   int triggerIndex, int64_t maxSamples);

}  // namespace tobrin::document
