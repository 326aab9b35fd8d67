// One sample of one table oscillator: interpolated lookup, downward sweep,
// and the decaying hold once the sweep has passed 0 Hz. The lookup and the
// sweep are lane templates (lane_operations.h) that every render path uses;
// the hold is taken by the scalar step only (the lane paths stop before it).
#pragma once

#include <cstdint>

#include "engine/voice_state.h"
#include "engine/wavetable_bank.h"
#include "lane_operations.h"
#include "wide_pairs.h"

namespace tobrin {

// Table entries per radian: 2048 / (2 x 3.141592654).
inline constexpr double kEntriesPerRadian = 325.9493234096415;
// Phase advance per sample for each Hz (a float close to 2 pi / 44100).
inline constexpr double kPhasePerHertz = static_cast<double>(0.00014247587f);
// A held oscillator ends once its output falls below this.
inline constexpr double kHoldSilence = 0.1;

// Linear interpolation in each lane's table at its phase (radians): the
// level w. The fraction is the float-rounded position minus the double
// floor, so it may reach 1 exactly. |position| stays far below 2^51: a float
// phase stops moving once its spacing exceeds twice the largest step (about
// 22 radians per sample with frequency modulation), near 4e8.
// `tables` names each lane's table (Lanes<V>::Tables), or one table that
// every lane reads.
template <class V, class Tables = typename Lanes<V>::Tables>
inline void TableLevel(const Tables& tables, const V& phase, V& level) {
  const V position = phase * kEntriesPerRadian;
  V whole, entry, slope;
  Lanes<V>::FloorAndPair(tables, position, whole, entry, slope);
  V fraction = position;
  Lanes<V>::RoundToFloat(fraction);
  fraction = fraction - whole;
  level = entry + fraction * slope;
}

// Phase, frequency and sweep rate of each lane.
template <class V>
struct Sweep {
  V phase;
  V frequency;
  V sweepRate;
};

// The sweep one sample on, each field rounded to float as it is stored;
// curveFactor is 1 + sweepCurve.
template <class V>
inline void AdvanceSweep(const Sweep<V>& now, const V& curveFactor, Sweep<V>& next) {
  next.phase = now.frequency * kPhasePerHertz + now.phase;
  next.frequency = now.frequency + now.sweepRate;
  next.sweepRate = curveFactor * now.sweepRate;
  Lanes<V>::RoundToFloat(next.phase);
  Lanes<V>::RoundToFloat(next.frequency);
  Lanes<V>::RoundToFloat(next.sweepRate);
}

// A sweep whose lanes also hold the frequency and the sweep rate as floats
// (Lanes<V>::Floats, in vector lane types). The sum of two floats rounded
// once to float is their double sum rounded to float (a double carries more
// than twice a float's digits), so the frequency moves by one float
// addition instead of a double addition and a rounding; the results are
// AdvanceSweep's bit for bit.
template <class V>
struct FloatSweep {
  Sweep<V> wide;                        // every field float-exact
  typename Lanes<V>::Floats frequency;  // wide.frequency as floats
  typename Lanes<V>::Floats sweepRate;  // wide.sweepRate as floats
};

template <class V>
inline void LoadFloatSweep(const Sweep<V>& wide, FloatSweep<V>& sweep) {
  sweep.wide = wide;
  Lanes<V>::ToFloats(wide.frequency, sweep.frequency);
  Lanes<V>::ToFloats(wide.sweepRate, sweep.sweepRate);
}

// As AdvanceSweep, into next.wide.phase and next's floats; WidenSweep then
// completes next.wide (apart, so that a loop that stops before the sample
// skips it).
template <class V>
inline void AdvanceFloatSweep(const FloatSweep<V>& now, const V& curveFactor, FloatSweep<V>& next) {
  next.wide.phase = now.wide.frequency * kPhasePerHertz + now.wide.phase;
  Lanes<V>::RoundToFloat(next.wide.phase);
  Lanes<V>::AddFloats(now.frequency, now.sweepRate, next.frequency);
  Lanes<V>::ToFloats(curveFactor * now.wide.sweepRate, next.sweepRate);
}

template <class V>
inline void WidenSweep(FloatSweep<V>& sweep) {
  Lanes<V>::FromFloats(sweep.frequency, sweep.wide.frequency);
  Lanes<V>::FromFloats(sweep.sweepRate, sweep.wide.sweepRate);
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
  const WidePair* wideTable;  // the same table's pairs as doubles, for StepOscillator

  static OscillatorRegisters Load(const VoiceState& voice, int k) {
    const int16_t* bankTable = k == 1 ? voice.osc2Table : voice.sineTable;
    return {voice.phase[k],
            voice.frequency[k],
            voice.sweepRate[k],
            voice.lastOutput[k],
            voice.amplitude[k],
            voice.active[k],
            static_cast<double>(voice.sweepCurve[k]) + 1.0,
            static_cast<double>(voice.holdDecay),
            InterpolationTable(bankTable),
            WideTable(bankTable)};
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
  double level;
  TableLevel<double, const WidePair*>(o.wideTable, static_cast<double>(o.phase), level);
  const double y = level * amplitude;

  const float previousFrequency = o.frequency;
  const Sweep<double> now = {static_cast<double>(o.phase), static_cast<double>(o.frequency),
                             static_cast<double>(o.sweepRate)};
  Sweep<double> next;
  AdvanceSweep(now, o.curveFactor, next);
  o.phase = static_cast<float>(next.phase);
  o.frequency = static_cast<float>(next.frequency);
  o.sweepRate = static_cast<float>(next.sweepRate);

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

}  // namespace tobrin
