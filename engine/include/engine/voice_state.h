// The voice state of one instance and the operations that only prepare or
// stop it. Units: sample values on the 16-bit scale, frequencies in Hz,
// durations in samples at 44100 Hz, phases in radians, fade positions on the
// envelope's axis between -1 and 1. Every array holds oscillators 1, 2, 3 at
// indexes 0, 1, 2. Every floating-point field is single precision; the
// arithmetic between stores is double.
#pragma once

#include <cstdint>

namespace tobrin {

struct VoiceState {
  float phase[3];           // radians; one table cycle per 2 x 3.141592654, never wrapped
  float startFrequency[3];  // Hz at a note start
  float sweepStart[3];      // Hz per sample at a note start (negative = falling)
  float frequency[3];       // Hz now; 0 while the oscillator holds
  float sweepRate[3];       // Hz per sample now
  float sweepCurve[3];      // each sample sweepRate *= 1 + sweepCurve
  float amplitude[3];       // gain now, written by the fade envelope
  float peakAmplitude[3];   // gain at the note start
  float lastOutput[3];      // last output while running; held level while holding
  float level[3];           // 0..1 from the Amp parameter
  float fadeStart[3];       // fade positions
  float fadeEnd[3];
  float fadeLength[3];    // samples
  float fadeStep[3];      // fade position per sample
  float fadePosition[3];  // current fade position
  float fadeEndTerm[3];   // -fadeShape(fadeEnd)
  float fadeNorm[3];      // 1 / (fadeShape(fadeStart) - fadeShape(fadeEnd))
  int32_t osc1Wave;       // 0 = sine table, n >= 1 = noise held n samples
  int32_t osc3Mode;       // 0 add, 1 subtract, 2 FM into osc 2, 3 ring with osc 2
  int32_t active[3];      // 0 or 1
  uint32_t noiseState;
  int32_t noiseHold;  // samples left before the next noise value
  int32_t playing;    // non-zero while Render produces samples
  const int16_t* osc2Table;
  const int16_t* sineTable;
  float holdDecay;  // per-sample factor of a held level, e^(-1/882)
};

// Zeroes every field and sets holdDecay: the state of a new instance.
void ConstructVoice(VoiceState& voice);

// Builds the shared wave tables on first use, then writes the voice defaults
// (700 Hz starts, -0.25 Hz/sample sweeps, sweep curve 1/5120, level 1 for
// oscillator 1 and 0 for the others, nothing active, not playing). Leaves
// the running fields (frequency, amplitude, fades, lastOutput) as they are.
void SetupVoice(VoiceState& voice);

// Stops output until the next note start; nothing else changes.
void HaltVoice(VoiceState& voice);

}  // namespace tobrin
