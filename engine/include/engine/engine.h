// The voice engine's per-call operations on one instance's voice state.
#pragma once

#include <cstdint>

#include "params/parameter_block.h"
#include "engine/voice_state.h"

namespace tobrin {

// Converts every value present in `block` into voice state, re-derives the
// fade constants of all three oscillators and, when Trigger is present,
// starts a note whose volume is the Trigger value (128 = nominal).
// Real-time safe: no allocation, no locks.
void ApplyParameters(VoiceState& voice, const ParameterBlock& block);

// While playing, writes `count` samples (count >= 0) over buffer[0..count)
// and returns true; otherwise returns false and writes nothing. Ends the
// note after the call in which the last oscillator stopped.
// Real-time safe: no allocation, no locks.
bool RenderVoice(VoiceState& voice, float* buffer, int32_t count);

}  // namespace tobrin
