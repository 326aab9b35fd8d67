// The two halves of one Render call, for the engine's own renderers that
// run several voices: the samples, and the rule that ends the call.
#pragma once

#include <cstdint>

#include "engine/voice_state.h"

namespace tobrin {

// Writes `count` samples (count >= 0) of a playing voice over
// buffer[0..count), sample by sample as one Render call does; applies no
// end-of-call rule, so a call may be split into several of these.
void RenderSamples(VoiceState& voice, float* buffer, int32_t count);

// The end of a Render call that wrote samples: oscillator 3 ends in
// frequency modulation once oscillator 2 has; the note ends once no
// oscillator is active.
void EndRenderCall(VoiceState& voice);

}  // namespace tobrin
