// Real-time voices for the audio worklet. Only creation allocates; the
// other calls are safe on the audio thread.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "engine/engine.h"
#include "params/parameter_table.h"
#include "studio_voice.h"

namespace {

constexpr int32_t kVoiceBlock = 128;  // one audio worklet quantum

float gVoiceBuffer[kVoiceBlock];  // a voice's output, one quantum

bool ValidIndex(int32_t index) { return index >= 0 && index < static_cast<int32_t>(tobrin::kParameterCount); }

}  // namespace

using tobrin::studio::StudioVoice;

extern "C" {

// A voice for real-time use: set up, with a cleared block. Called before
// audio starts (it allocates).
EMSCRIPTEN_KEEPALIVE StudioVoice* studio_voice_create() { return new StudioVoice; }
// Stores one value in the voice's block; applied by studio_voice_apply.
EMSCRIPTEN_KEEPALIVE void studio_voice_set(StudioVoice* voice, int32_t i, int32_t value) {
  if (ValidIndex(i)) WriteParameter(voice->block, static_cast<std::size_t>(i), static_cast<uint32_t>(value));
}
// ApplyParameters on the block, then clears it for the next change.
EMSCRIPTEN_KEEPALIVE void studio_voice_apply(StudioVoice* voice) { voice->Apply(); }
// Stops the voice's note, as a host's Halt does.
EMSCRIPTEN_KEEPALIVE void studio_voice_halt(StudioVoice* voice) { tobrin::HaltVoice(voice->voice); }
// Renders `count` (at most 128) samples into studio_voice_buffer(); 0 and
// silence when the voice is not playing.
EMSCRIPTEN_KEEPALIVE int32_t studio_voice_render(StudioVoice* voice, int32_t count) {
  if (count < 0 || count > kVoiceBlock) return 0;
  if (tobrin::RenderVoice(voice->voice, gVoiceBuffer, count)) return 1;
  for (int32_t n = 0; n < count; ++n) gVoiceBuffer[n] = 0.0f;
  return 0;
}
// Renders `count` samples into studio_voice_buffer() from sample `from`
// on (from + count at most 128): a quantum rendered in parts, so that a
// note can start on any of its samples. Silence where the voice is not
// playing; returns whether it is.
EMSCRIPTEN_KEEPALIVE int32_t studio_voice_render_into(StudioVoice* voice, int32_t from, int32_t count) {
  if (from < 0 || count < 0 || count > kVoiceBlock - from) return 0;
  if (tobrin::RenderVoice(voice->voice, gVoiceBuffer + from, count)) return 1;
  for (int32_t n = from; n < from + count; ++n) gVoiceBuffer[n] = 0.0f;
  return 0;
}
EMSCRIPTEN_KEEPALIVE float* studio_voice_buffer() { return gVoiceBuffer; }

}  // extern "C"
