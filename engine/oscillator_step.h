// One sample of one table oscillator: interpolated lookup, downward sweep,
// and the decaying hold once the sweep has passed 0 Hz.
#pragma once

#include <cstdint>

#include "engine/voice_state.h"

namespace tobrin {

// Table entries per radian: 2048 / (2 x 3.141592654).
inline constexpr double kEntriesPerRadian = 325.9493234096415;
// Phase advance per sample for each Hz (a float close to 2 pi / 44100).
inline constexpr double kPhasePerHertz = static_cast<double>(0.00014247587f);
// A held oscillator ends once its output falls below this.
inline constexpr double kHoldSilence = 0.1;

// Linear interpolation in `table` at `phase` radians. The fraction is the
// float-rounded position minus the double floor, so it may reach 1 exactly.
inline double TableLookup(const int16_t* table, float phase) {
  const double position = static_cast<double>(phase) * kEntriesPerRadian;
  // Integer conversion is exact here; truncation plus a correction for
  // negative non-integers is floor without a library call.
  int64_t whole = static_cast<int64_t>(position);
  if (static_cast<double>(whole) > position) --whole;
  const double fraction = static_cast<double>(static_cast<float>(position)) - static_cast<double>(whole);
  const uint32_t index = static_cast<uint32_t>(whole) & 2047u;
  const double a = table[index];
  const double b = table[(index + 1u) & 2047u];
  return a + fraction * (b - a);
}

// Advances oscillator k (0..2) by one sample and returns its output on the
// 16-bit scale, unrounded. The caller checks voice.active[k] first.
inline double StepOscillator(VoiceState& voice, int k) {
  const int16_t* table = k == 1 ? voice.osc2Table : voice.sineTable;
  const double y = TableLookup(table, voice.phase[k]) * static_cast<double>(voice.amplitude[k]);

  const float previousFrequency = voice.frequency[k];
  voice.phase[k] = static_cast<float>(static_cast<double>(voice.frequency[k]) * kPhasePerHertz + static_cast<double>(voice.phase[k]));
  voice.frequency[k] = static_cast<float>(static_cast<double>(voice.frequency[k]) + static_cast<double>(voice.sweepRate[k]));
  voice.sweepRate[k] = static_cast<float>((static_cast<double>(voice.sweepCurve[k]) + 1.0) * static_cast<double>(voice.sweepRate[k]));

  if (voice.frequency[k] >= 0.0f) {
    voice.lastOutput[k] = static_cast<float>(y);
    return y;
  }
  // Held: keep the level reached when the sweep ran out and let it decay.
  if (previousFrequency != 0.0f)
    voice.lastOutput[k] = voice.amplitude[k] == 0.0f ? 0.0f : static_cast<float>(y / static_cast<double>(voice.amplitude[k]));
  const double result = static_cast<double>(voice.amplitude[k]) * static_cast<double>(voice.lastOutput[k]);
  voice.frequency[k] = 0.0f;
  voice.lastOutput[k] = static_cast<float>(static_cast<double>(voice.holdDecay) * static_cast<double>(voice.lastOutput[k]));
  if (result < kHoldSilence && result > -kHoldSilence) voice.active[k] = 0;
  return result;
}

}  // namespace tobrin
