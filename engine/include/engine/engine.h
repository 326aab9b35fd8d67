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

// RenderVoice(voice, buffer, count) in parts, for a reader of the voice
// state between the samples of one call: while the voice plays,
// RenderVoicePart writes the next `count` samples (count >= 0) over
// buffer[0..count) and EndRenderVoice then ends the call. Parts of a total
// of N samples followed by one EndRenderVoice give the samples and voice
// state of one RenderVoice call of N samples, bit for bit; between parts
// the state is the engine's as it makes the next sample. Only on a voice
// that plays (voice.playing != 0).
// Real-time safe: no allocation, no locks.
void RenderVoicePart(VoiceState& voice, float* buffer, int32_t count);
void EndRenderVoice(VoiceState& voice);

// For each i in [0, voiceCount): RenderVoice(*voices[i], buffers[i], count),
// its result in rendered[i], the samples and voice state bit for bit the
// same; the table oscillators of voices that sound oscillator 1 from its
// table, oscillator 2 or both (oscillator 3 silent, neither frequency nor
// ring modulation chosen) run side by side in vector lanes where the render
// path has them. The voices must be
// distinct, and no buffer may overlap another buffer or a voice.
// Real-time safe: no allocation, no locks.
void RenderVoices(VoiceState* const* voices, float* const* buffers, int32_t voiceCount, int32_t count,
                  bool* rendered);

}  // namespace tobrin
