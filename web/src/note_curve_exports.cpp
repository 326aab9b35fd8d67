// Each oscillator's frequency and fade gain as the engine holds them while
// it renders a note, for the curves the page draws over the waveform: the
// engine's own state, read between the samples it renders.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "params/parameter_table.h"
#include "studio_voice.h"

namespace {

constexpr int32_t kRenderBlock = 256;  // the block `tobrin render` renders in
constexpr int32_t kOscillators = 3;

float gPeakGain[kOscillators];  // each oscillator's gain at the note's start

}  // namespace

extern "C" {

// Renders a note of `values` at `volume` as studio_render does (calls of
// 256 samples) and records, for each of the `count` sample indexes
// at[0..count) (ascending, >= 0), the engine's state when it makes that
// sample (after the samples before it, inside their call):
// out[6i + k] is oscillator k's frequency in Hz and out[6i + 3 + k] its gain
// (the fade's gain times its level and the volume, as the engine applies
// it), both 0 where the oscillator does not sound (ended, not started, or
// holding, for the frequency) or the note has ended. Returns the points
// written (count, or 0 when `at` is not ascending).
EMSCRIPTEN_KEEPALIVE int32_t studio_note_curves(const int32_t* values, int32_t volume, const int32_t* at, int32_t count,
                                                float* out) {
  for (int32_t i = 1; i < count; ++i)
    if (at[i] < at[i - 1] || at[0] < 0) return 0;
  tobrin::studio::StudioVoice note;
  tobrin::studio::WriteValues(note.block, values);
  WriteParameter(note.block, tobrin::kTriggerIndex, static_cast<uint32_t>(volume));
  note.Apply();
  for (int32_t k = 0; k < kOscillators; ++k) gPeakGain[k] = note.voice.peakAmplitude[k];
  // Whole calls of 256 samples, as studio_render makes them, each split
  // into parts at the points that fall inside it.
  float block[kRenderBlock];
  int64_t blockStart = 0;  // the first sample of the call under way
  int32_t done = 0;        // its samples written so far
  bool playing = note.voice.playing != 0;
  for (int32_t i = 0; i < count; ++i) {
    while (playing && blockStart + done < at[i]) {
      const auto part = static_cast<int32_t>(std::min<int64_t>(kRenderBlock - done, at[i] - blockStart - done));
      tobrin::RenderVoicePart(note.voice, block + done, part);
      done += part;
      if (done == kRenderBlock) {
        tobrin::EndRenderVoice(note.voice);
        playing = note.voice.playing != 0;
        blockStart += kRenderBlock;
        done = 0;
      }
    }
    float* point = out + 6 * static_cast<std::ptrdiff_t>(i);
    for (int32_t k = 0; k < kOscillators; ++k) {
      const bool on = playing && note.voice.active[k] != 0;
      point[k] = on ? note.voice.frequency[k] : 0.0f;
      point[3 + k] = on ? note.voice.amplitude[k] : 0.0f;
    }
  }
  return count;
}

// The three oscillators' gains at the start of the last note studio_note_curves rendered.
EMSCRIPTEN_KEEPALIVE float* studio_note_curve_peaks() { return gPeakGain; }

}  // extern "C"
