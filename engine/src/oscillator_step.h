// One sample of one table oscillator: interpolated lookup, downward sweep,
// and the decaying hold once the sweep has passed 0 Hz.
#pragma once

#include <cstdint>

#include "engine/voice_state.h"
#include "engine/wavetable_bank.h"

namespace tobrin {

// Table entries per radian: 2048 / (2 x 3.141592654).
inline constexpr double kEntriesPerRadian = 325.9493234096415;
// Phase advance per sample for each Hz (a float close to 2 pi / 44100).
inline constexpr double kPhasePerHertz = static_cast<double>(0.00014247587f);
// A held oscillator ends once its output falls below this.
inline constexpr double kHoldSilence = 0.1;

// Linear interpolation in the table of `pairs` at `phase` radians. The
// fraction is the float-rounded position minus the double floor, so it may
// reach 1 exactly.
inline double TableLookup(const InterpolationPair* pairs, float phase) {
  const double position = static_cast<double>(phase) * kEntriesPerRadian;
  // Floor without a library call: truncation to an integer, one less for a
  // negative non-integer. Exact, since |position| stays far below 2^53: a
  // float phase stops moving once its spacing exceeds twice the largest step
  // (about 22 radians per sample with frequency modulation), near 4e8.
  int64_t whole = static_cast<int64_t>(position);
  if (static_cast<double>(whole) > position) --whole;
  const double fraction = static_cast<double>(static_cast<float>(position)) - static_cast<double>(whole);
  const InterpolationPair& pair = pairs[static_cast<uint32_t>(whole) & 2047u];
  return static_cast<double>(pair.level) + fraction * static_cast<double>(pair.slope);
}

// The fields one oscillator step reads and writes, held in locals while a
// render call runs and written back to the voice state once at its end.
// Floats are the stored fields; doubles are fields that do not change
// during a call, widened (or, for curveFactor, combined) once.
struct OscillatorRegisters {
  float phase;
  float frequency;
  float sweepRate;
  float lastOutput;
  float amplitude;
  int32_t active;
  double curveFactor;  // 1 + sweepCurve, as the step computes it
  double holdDecay;
  const InterpolationPair* table;

  static OscillatorRegisters Load(const VoiceState& voice, int k) {
    return {voice.phase[k],
            voice.frequency[k],
            voice.sweepRate[k],
            voice.lastOutput[k],
            voice.amplitude[k],
            voice.active[k],
            static_cast<double>(voice.sweepCurve[k]) + 1.0,
            static_cast<double>(voice.holdDecay),
            InterpolationTable(k == 1 ? voice.osc2Table : voice.sineTable)};
  }
  // Writes back what a step can change (the amplitude belongs to the fade).
  void Store(VoiceState& voice, int k) const {
    voice.phase[k] = phase;
    voice.frequency[k] = frequency;
    voice.sweepRate[k] = sweepRate;
    voice.lastOutput[k] = lastOutput;
    voice.active[k] = active;
  }
};

// Advances the oscillator by one sample and returns its output on the 16-bit
// scale, unrounded; clears `active` when a held output falls below 0.1.
inline double StepOscillator(OscillatorRegisters& o) {
  const double amplitude = static_cast<double>(o.amplitude);
  const double y = TableLookup(o.table, o.phase) * amplitude;

  const float previousFrequency = o.frequency;
  o.phase = static_cast<float>(static_cast<double>(o.frequency) * kPhasePerHertz + static_cast<double>(o.phase));
  o.frequency = static_cast<float>(static_cast<double>(o.frequency) + static_cast<double>(o.sweepRate));
  o.sweepRate = static_cast<float>(o.curveFactor * static_cast<double>(o.sweepRate));

  if (!(o.frequency < 0.0f)) {
    o.lastOutput = static_cast<float>(y);
    return y;
  }
  // Held: keep the level reached when the sweep ran out and let it decay.
  if (previousFrequency != 0.0f) o.lastOutput = o.amplitude == 0.0f ? 0.0f : static_cast<float>(y / amplitude);
  const double result = amplitude * static_cast<double>(o.lastOutput);
  o.frequency = 0.0f;
  o.lastOutput = static_cast<float>(o.holdDecay * static_cast<double>(o.lastOutput));
  if (result < kHoldSilence && result > -kHoldSilence) o.active = 0;
  return result;
}

// Advances oscillator k (0..2) of `voice` by one sample and returns its
// output on the 16-bit scale, unrounded. The caller checks voice.active[k].
inline double StepOscillator(VoiceState& voice, int k) {
  OscillatorRegisters o = OscillatorRegisters::Load(voice, k);
  const double result = StepOscillator(o);
  o.Store(voice, k);
  return result;
}

}  // namespace tobrin
