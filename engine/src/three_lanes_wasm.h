// The three table oscillators side by side in WebAssembly SIMD128 lanes:
// the two-lane loop of render_loop.cpp (RenderThreeLanes) shaped for the
// code V8 makes of it. The same IEEE operations on the same values as the
// lane templates (oscillator_step.h, fade_envelope.h, sample_mix.h), so the
// same samples and state bit for bit; what differs is where values live:
//
//  - Few values are carried from sample to sample, so that they stay in
//    registers: oscillators 1 and 3 in two-lane vectors; oscillator 2's
//    phase and frequency in one, stepped by one multiplication and one
//    addition (a frequency times 1 is itself), and its sweep rate; the
//    three fade positions and the three gains each in one float vector.
//    Two floats' sum rounded once to float is their double sum rounded to
//    float (a double carries more than twice a float's digits), so the fade
//    positions move by float additions; comparing or zeroing float values
//    gives the same in float as in double.
//  - V8 builds a vector constant, or a vector put together from doubles,
//    again at each use inside a loop. The loop's constants and unchanging
//    vectors sit in a block in memory that the compiler cannot see through;
//    each use is one load, in short stretches (LoadsStayBelow). The last
//    outputs, needed only once the run ends, are stored there too.
//  - The table pairs are read as doubles (kWidePairs): one load, no
//    widening.
//  - The ring and frequency modulation mixes take oscillators 1 and 3
//    rounded to float together.
//
// Compiled where TOBRIN_WASM_SIMD_LANES.
#pragma once

#include "render_paths.h"

#if TOBRIN_WASM_SIMD_LANES
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "engine/wavetable_bank.h"
#include "fade_envelope.h"
#include "oscillator_lanes.h"
#include "oscillator_step.h"
#include "sample_mix.h"
#include "wide_pairs.h"

namespace tobrin {

// What the three-lane loop reads but never changes, and the two outputs it
// keeps for the end of the run. "first": oscillators 1 and 3 in lanes 0 and
// 1; "second": oscillator 2 in lane 0. Float vectors: oscillators 1, 3 and
// 2 in lanes 0, 1 and 2.
struct alignas(16) ThreeLaneBlock {
  v128_t entriesPerRadian;
  v128_t roundingShift;
  v128_t phasePerHertz;
  v128_t phasePerHertzAndOne;  // (kPhasePerHertz, 1): oscillator 2's phase and frequency steps
  v128_t curveSecond;          // (1 + sweepCurve) of oscillator 2, in lane 1
  v128_t modulationDepth;
  v128_t one;
  v128_t minusOneAndOne;  // (-1, +1): x - 1 in lane 0, x + 1 in lane 1
  v128_t curveFirst;
  v128_t fadeSteps;  // floats
  v128_t fadeEnds;   // floats; +infinity in lane 3
  v128_t oneFloats;
  v128_t fadeEndTerm;  // the first pair's fades
  v128_t fadePeak;
  v128_t fadeNorm;
  v128_t lastFirst;   // the unrounded outputs of the last sample written
  v128_t lastSecond;  // (lane 0)
  double ringScale;
  double fade2EndTerm;  // oscillator 2's fade
  double fade2Peak;
  double fade2Norm;
};

// Keeps the compiler from moving loads of the block across it. The
// compiler gathers a stretch's loads at its start, and V8 keeps that order,
// holding every loaded value in a register (or spilling it) until its use:
// stretches of a few loads each keep few values alive at once.
inline void LoadsStayBelow() { __asm__ volatile("" : : : "memory"); }

// Each lane rounded to float, as stored (Lanes<Double2>::RoundToFloat).
inline v128_t RoundLanesToFloat(v128_t v) {
  Double2 lanes = AsDoubles(v);
  Lanes<Double2>::RoundToFloat(lanes);
  return AsBits(lanes);
}

// The interpolation pair of each lane's table at floor(position), as
// level and slope lanes, and the floor (Lanes<Double2>::FloorAndPair).
inline void FloorAndPairWasm(const ThreeLaneBlock& k, const WidePair* table0, const WidePair* table1, v128_t position,
                             v128_t& whole, v128_t& level, v128_t& slope) {
  const v128_t shifted = wasm_f64x2_add(wasm_f64x2_floor(position), k.roundingShift);
  whole = wasm_f64x2_sub(shifted, k.roundingShift);
  const uint32_t index0 = static_cast<uint32_t>(wasm_i32x4_extract_lane(shifted, 0)) & 2047u;
  const uint32_t index1 = static_cast<uint32_t>(wasm_i32x4_extract_lane(shifted, 2)) & 2047u;
  const v128_t pair0 = wasm_v128_load(table0 + index0);
  const v128_t pair1 = wasm_v128_load(table1 + index1);
  level = wasm_i64x2_shuffle(pair0, pair1, 0, 2);
  slope = wasm_i64x2_shuffle(pair0, pair1, 1, 3);
}

// The same with one table for both lanes, looked up at lane 0's position:
// for a pair whose second lane copies its first.
inline void FloorAndPairCopied(const ThreeLaneBlock& k, const WidePair* table, v128_t position, v128_t& whole,
                               v128_t& level, v128_t& slope) {
  const v128_t shifted = wasm_f64x2_add(wasm_f64x2_floor(position), k.roundingShift);
  whole = wasm_f64x2_sub(shifted, k.roundingShift);
  const uint32_t index = static_cast<uint32_t>(wasm_i32x4_extract_lane(shifted, 0)) & 2047u;
  const v128_t pair = wasm_v128_load(table + index);
  level = wasm_i64x2_shuffle(pair, pair, 0, 0);
  slope = wasm_i64x2_shuffle(pair, pair, 1, 1);
}

// TableLevel: entry + fraction x slope, the fraction the float-rounded
// position minus its floor.
inline v128_t InterpolatedLevel(v128_t position, v128_t whole, v128_t level, v128_t slope) {
  const v128_t fraction = wasm_f64x2_sub(RoundLanesToFloat(position), whole);
  return wasm_f64x2_add(level, wasm_f64x2_mul(fraction, slope));
}

// The sweep of one pair (AdvanceSweep).
struct SweepLanes {
  v128_t phase;
  v128_t frequency;
  v128_t sweepRate;
};
inline SweepLanes AdvanceSweepLanes(const ThreeLaneBlock& k, const SweepLanes& now, v128_t curveFactor) {
  return {RoundLanesToFloat(wasm_f64x2_add(wasm_f64x2_mul(now.frequency, k.phasePerHertz), now.phase)),
          RoundLanesToFloat(wasm_f64x2_add(now.frequency, now.sweepRate)),
          RoundLanesToFloat(wasm_f64x2_mul(curveFactor, now.sweepRate))};
}

// RenderThreeLanes in the form above: all three table oscillators, until
// `count` samples are written, before a sample on which an oscillator would
// start to hold, or after a sample on which a fade ends (that oscillator's
// active flag cleared). Returns the samples written. `Run` is the render
// loop's RunRegisters.
template <int32_t kMode, class Run>
TOBRIN_LANE_KERNEL int32_t RenderThreeLanesWasm(Run& r, float* buffer, int32_t count) {
  OscillatorRegisters& osc1 = r.osc1;
  OscillatorRegisters& osc2 = r.osc2;
  OscillatorRegisters& osc3 = r.osc3;
  ThreeLaneBlock block;
  block.entriesPerRadian = wasm_f64x2_splat(kEntriesPerRadian);
  block.roundingShift = wasm_f64x2_splat(kRoundingShift);
  block.phasePerHertz = wasm_f64x2_splat(kPhasePerHertz);
  block.phasePerHertzAndOne = wasm_f64x2_make(kPhasePerHertz, 1.0);
  block.curveSecond = wasm_f64x2_make(0.0, osc2.curveFactor);
  block.modulationDepth = wasm_f64x2_splat(kModulationDepth);
  block.one = wasm_f64x2_splat(1.0);
  block.minusOneAndOne = wasm_f64x2_make(-1.0, 1.0);
  block.curveFirst = wasm_f64x2_make(osc1.curveFactor, osc3.curveFactor);
  // The fade fields hold floats (LoadFade widens them).
  auto f = [](double v) { return static_cast<float>(v); };
  block.fadeSteps = wasm_f32x4_make(f(r.fade1.step), f(r.fade3.step), f(r.fade2.step), 0.0f);
  block.fadeEnds = wasm_f32x4_make(f(r.fade1.end), f(r.fade3.end), f(r.fade2.end), __builtin_inff());
  block.oneFloats = wasm_f32x4_splat(1.0f);
  block.fadeEndTerm = wasm_f64x2_make(r.fade1.endTerm, r.fade3.endTerm);
  block.fadePeak = wasm_f64x2_make(r.fade1.peakAmplitude, r.fade3.peakAmplitude);
  block.fadeNorm = wasm_f64x2_make(r.fade1.norm, r.fade3.norm);
  block.lastFirst = wasm_f64x2_make(static_cast<double>(osc1.lastOutput), static_cast<double>(osc3.lastOutput));
  block.lastSecond = wasm_f64x2_splat(static_cast<double>(osc2.lastOutput));
  block.ringScale = kRingScale;
  block.fade2EndTerm = r.fade2.endTerm;
  block.fade2Peak = r.fade2.peakAmplitude;
  block.fade2Norm = r.fade2.norm;
  // From here on the compiler knows nothing of the block's contents.
  ThreeLaneBlock* opaque = &block;
  __asm__("" : "+r"(opaque) : : "memory");
  ThreeLaneBlock& k = *opaque;

  const WidePair* const table1 = WideTable(osc1.table);
  const WidePair* const table3 = WideTable(osc3.table);
  const WidePair* const table2 = WideTable(osc2.table);
  auto d = [](float v) { return static_cast<double>(v); };
  SweepLanes first = {wasm_f64x2_make(d(osc1.phase), d(osc3.phase)),
                      wasm_f64x2_make(d(osc1.frequency), d(osc3.frequency)),
                      wasm_f64x2_make(d(osc1.sweepRate), d(osc3.sweepRate))};
  v128_t phaseAndFrequency = wasm_f64x2_make(d(osc2.phase), d(osc2.frequency));
  v128_t rate2 = wasm_f64x2_splat(d(osc2.sweepRate));  // lane 1
  v128_t fadePositions = wasm_f32x4_make(r.fade1.position, r.fade3.position, r.fade2.position, 0.0f);
  v128_t gains = wasm_f32x4_make(osc1.amplitude, osc3.amplitude, osc2.amplitude, 0.0f);
  uint32_t ended = 0;  // bit k: the fade of lane k ended
  int32_t n = 0;
  while (n < count) {
    v128_t whole, level, slope;
    const v128_t amplitudeFirst = wasm_f64x2_promote_low_f32x4(gains);
    const v128_t positionFirst = wasm_f64x2_mul(first.phase, k.entriesPerRadian);
    FloorAndPairWasm(k, table1, table3, positionFirst, whole, level, slope);
    const v128_t outputFirst = wasm_f64x2_mul(InterpolatedLevel(positionFirst, whole, level, slope), amplitudeFirst);
    // Oscillators 1 and 3 as floats, as the ring mix, frequency modulation
    // and its mix take them.
    const v128_t roundedFirst = RoundLanesToFloat(outputFirst);
    v128_t phase2 = phaseAndFrequency;  // lane 0
    if constexpr (kPushesOscillator2<kMode>) {
      // PushOscillator2Phase on oscillator 3's output rounded to float.
      const v128_t o3Lanes = wasm_i64x2_shuffle(roundedFirst, roundedFirst, 1, 1);
      phase2 = RoundLanesToFloat(wasm_f64x2_add(wasm_f64x2_mul(o3Lanes, k.modulationDepth), phase2));
    }
    const v128_t positionSecond = wasm_f64x2_mul(phase2, k.entriesPerRadian);
    FloorAndPairCopied(k, table2, positionSecond, whole, level, slope);
    const v128_t amplitudeSecond = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(gains, gains, 2, 2, 2, 2));
    const v128_t outputSecond = wasm_f64x2_mul(InterpolatedLevel(positionSecond, whole, level, slope), amplitudeSecond);

    // The sweeps (AdvanceSweep). Oscillator 2's phase and frequency in one
    // step: (frequency x kPhasePerHertz, frequency x 1) + (phase, sweep
    // rate); its sweep rate in lane 1 of another.
    const SweepLanes nextFirst = AdvanceSweepLanes(k, first, k.curveFirst);
    const v128_t frequency2 = wasm_i64x2_shuffle(phaseAndFrequency, phaseAndFrequency, 1, 1);
    const v128_t phaseAndRate = wasm_i64x2_shuffle(phase2, rate2, 0, 3);
    const v128_t nextPhaseAndFrequency =
        RoundLanesToFloat(wasm_f64x2_add(wasm_f64x2_mul(frequency2, k.phasePerHertzAndOne), phaseAndRate));
    const v128_t nextRate2 = RoundLanesToFloat(wasm_f64x2_mul(k.curveSecond, rate2));
    const v128_t zero = wasm_f64x2_const(0.0, 0.0);
    const uint32_t held = wasm_i64x2_bitmask(wasm_f64x2_gt(zero, nextFirst.frequency)) |
                          (wasm_i64x2_bitmask(wasm_f64x2_gt(zero, nextPhaseAndFrequency)) & 2u);
    if (held != 0) break;
    first = nextFirst;
    phaseAndFrequency = nextPhaseAndFrequency;
    rate2 = nextRate2;
    const double output2 = wasm_f64x2_extract_lane(outputSecond, 0);
    float sample;
    if constexpr (kMode == kModeRing) {
      // MixSample: oscillator 2 times oscillator 3 (as a float) times the
      // ring scale, plus oscillator 1 (as a float).
      sample = static_cast<float>(output2 * wasm_f64x2_extract_lane(roundedFirst, 1) * k.ringScale +
                                  wasm_f64x2_extract_lane(roundedFirst, 0));
    } else if constexpr (kMode == kModeFrequencyModulation) {
      // MixSample: oscillator 2 plus oscillator 1 (as a float).
      sample = static_cast<float>(output2 + wasm_f64x2_extract_lane(roundedFirst, 0));
    } else {
      sample =
          MixSample<kAllOscillators, kMode>(static_cast<float>(wasm_f64x2_extract_lane(outputFirst, 0)),
                                            Oscillator3Value<kMode>(wasm_f64x2_extract_lane(outputFirst, 1)), output2);
    }

    // The fades (StepFade): the positions moved, the curve at 0 for lanes
    // at or beyond 1, whose gain is then 0.
    LoadsStayBelow();
    fadePositions = wasm_f32x4_add(k.fadeSteps, fadePositions);
    const v128_t beyond = wasm_f32x4_ge(fadePositions, k.oneFloats);
    const v128_t x = wasm_v128_andnot(fadePositions, beyond);
    const v128_t xFirst = wasm_f64x2_promote_low_f32x4(x);
    const v128_t shape = wasm_f64x2_add(wasm_f64x2_div(k.one, wasm_f64x2_sub(xFirst, k.one)),
                                        wasm_f64x2_div(k.one, wasm_f64x2_add(xFirst, k.one)));
    LoadsStayBelow();
    const v128_t gainFirst =
        wasm_f64x2_mul(wasm_f64x2_mul(wasm_f64x2_add(shape, k.fadeEndTerm), k.fadePeak), k.fadeNorm);
    // Oscillator 2's two quotients (x - 1 and x + 1) in one division.
    LoadsStayBelow();
    const v128_t x2 = wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(x, x, 2, 2, 2, 2));
    const v128_t quotients = wasm_f64x2_div(k.one, wasm_f64x2_add(x2, k.minusOneAndOne));
    const double shape2 = wasm_f64x2_extract_lane(quotients, 0) + wasm_f64x2_extract_lane(quotients, 1);
    LoadsStayBelow();
    const float gain2 = static_cast<float>((shape2 + k.fade2EndTerm) * k.fade2Peak * k.fade2Norm);
    gains = wasm_v128_andnot(wasm_f32x4_replace_lane(wasm_f32x4_demote_f64x2_zero(gainFirst), 2, gain2), beyond);
    LoadsStayBelow();
    const uint32_t endedNow = wasm_i32x4_bitmask(wasm_f32x4_gt(fadePositions, k.fadeEnds));

    // The loop's only stores, last: until here every load of the block may
    // sit next to its use.
    k.lastFirst = outputFirst;
    k.lastSecond = outputSecond;
    buffer[n] = sample;
    ++n;
    if (endedNow != 0) {
      ended = endedNow;
      break;
    }
  }
  for (int i = 0; i < 2; ++i) {
    OscillatorRegisters& o = i == 0 ? osc1 : osc3;
    auto lane = [i](v128_t v) {
      return static_cast<float>(i == 0 ? wasm_f64x2_extract_lane(v, 0) : wasm_f64x2_extract_lane(v, 1));
    };
    o.phase = lane(first.phase);
    o.frequency = lane(first.frequency);
    o.sweepRate = lane(first.sweepRate);
    o.lastOutput = lane(k.lastFirst);
  }
  osc2.phase = static_cast<float>(wasm_f64x2_extract_lane(phaseAndFrequency, 0));
  osc2.frequency = static_cast<float>(wasm_f64x2_extract_lane(phaseAndFrequency, 1));
  osc2.sweepRate = static_cast<float>(wasm_f64x2_extract_lane(rate2, 1));
  osc2.lastOutput = static_cast<float>(wasm_f64x2_extract_lane(k.lastSecond, 0));
  osc1.amplitude = wasm_f32x4_extract_lane(gains, 0);
  osc3.amplitude = wasm_f32x4_extract_lane(gains, 1);
  osc2.amplitude = wasm_f32x4_extract_lane(gains, 2);
  r.fade1.position = wasm_f32x4_extract_lane(fadePositions, 0);
  r.fade3.position = wasm_f32x4_extract_lane(fadePositions, 1);
  r.fade2.position = wasm_f32x4_extract_lane(fadePositions, 2);
  if ((ended & 1u) != 0) osc1.active = 0;
  if ((ended & 2u) != 0) osc3.active = 0;
  if ((ended & 4u) != 0) osc2.active = 0;
  return n;
}

}  // namespace tobrin

#endif  // TOBRIN_WASM_SIMD_LANES
