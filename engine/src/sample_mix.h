// How the oscillators' outputs make one sample, in one place for every render
// path: oscillator 3's uses, the mix and oscillator 1's noise source.
#pragma once

#include <cstdint>

#include "lane_operations.h"

namespace tobrin {

// Oscillator 3's uses; every other value steps it unheard.
inline constexpr int32_t kModeAdd = 0;
inline constexpr int32_t kModeSubtract = 1;
inline constexpr int32_t kModeFrequencyModulation = 2;
inline constexpr int32_t kModeRing = 3;
inline constexpr int32_t kModeUnheard = 4;
inline constexpr int kModeClasses = 5;

// Which oscillators run, as bits 0, 1, 2 for oscillators 1, 2, 3.
inline constexpr int kOsc1 = 1, kOsc2 = 2, kOsc3 = 4;
inline constexpr int kAllOscillators = kOsc1 | kOsc2 | kOsc3;

// Oscillator 2's phase push per unit of oscillator 3 (pi/16384 as a float).
inline constexpr double kModulationDepth = static_cast<double>(0.0001917476f);
inline constexpr double kRingScale = 1.0 / 32768.0;

// Oscillator 3's output as the mix and oscillator 2 use it.
template <int32_t kMode>
inline float Oscillator3Value(double output) {
  const float o3 = static_cast<float>(output);
  return kMode == kModeSubtract ? -o3 : o3;
}

// Whether oscillator 3's use moves oscillator 2's phase: then oscillator 2's
// lookup has to wait for oscillator 3's output.
template <int32_t kMode>
inline constexpr bool kPushesOscillator2 = kMode == kModeFrequencyModulation;

// Oscillator 2's phase in each lane before its step, rounded to float:
// pushed by o3 (Oscillator3Value) with frequency modulation, left alone
// otherwise.
template <int32_t kMode, class V>
inline void PushOscillator2Phase(const V& o3, V& phase) {
  if constexpr (kPushesOscillator2<kMode>) {
    phase = o3 * kModulationDepth + phase;
    Lanes<V>::RoundToFloat(phase);
  }
}

// One output sample from the running oscillators' values: o1 (oscillator 1,
// table or noise), o3 (Oscillator3Value; 0 when oscillator 3 does not run)
// and o2 (oscillator 2's output, unrounded). The mix is rounded to float
// after each addition.
template <int kActive, int32_t kMode>
inline float MixSample(float o1, float o3, double o2) {
  float mix = (kActive & kOsc1) != 0 ? o1 : 0.0f;
  if constexpr ((kActive & kOsc3) != 0 && (kMode == kModeAdd || kMode == kModeSubtract))
    mix = static_cast<float>(static_cast<double>(o3) + static_cast<double>(mix));
  if constexpr ((kActive & kOsc2) != 0) {
    if constexpr (kMode == kModeRing) o2 = o2 * static_cast<double>(o3) * kRingScale;
    mix = static_cast<float>(o2 + static_cast<double>(mix));
  }
  return mix;
}

// Oscillator 1's sample-and-hold noise source.
struct NoiseSource {
  uint32_t state;
  int32_t hold;    // samples left before the next value
  int32_t length;  // samples per value (osc1Wave)

  // The next value, -32768..32767, before the gain.
  int32_t Next() {
    if (hold == 0) {
      hold = length;
      state = state * 196314165u + 907633515u;
    }
    hold -= 1;
    return static_cast<int16_t>(static_cast<uint16_t>(state >> 16));
  }
};

// A noise value at its gain, on the 16-bit scale, unrounded.
template <class V>
inline void NoiseOutput(const V& value, const V& gain, V& output) {
  output = value * gain;
}

}  // namespace tobrin
