// The three table oscillators side by side in WebAssembly SIMD128 lanes:
// the two-lane loop of render_loop.cpp (RenderThreeLanes) shaped for the
// code V8 makes of it. The same IEEE operations in the same order as the
// lane templates (oscillator_step.h, fade_envelope.h, sample_mix.h), so the
// same samples and state bit for bit; only where values live differs:
//
//  - V8 builds a vector constant, or a vector put together from two
//    doubles, again at each use inside a loop (two to four instructions).
//    The loop's constants and its unchanging vectors sit in a block in
//    memory that the compiler cannot see through; each use is one load.
//  - Each oscillator's last output is needed only once the run ends, so it
//    goes to that block too, instead of taking a register all along.
//  - Oscillator 2's fade runs in a vector: its two quotients share one
//    division, and its gain is masked in the vector, not chosen by a branch.
//  - Oscillator 2 looks up its table once; the copy in its second lane
//    takes the same values.
//
// Compiled where TOBRIN_WASM_SIMD_LANES.
#pragma once

#include "render_paths.h"

#if TOBRIN_WASM_SIMD_LANES
#include <wasm_simd128.h>

#include <cstdint>

#include "engine/generated/wave_table_entries.h"
#include "engine/wavetable_bank.h"
#include "fade_envelope.h"
#include "oscillator_lanes.h"
#include "oscillator_step.h"
#include "sample_mix.h"

namespace tobrin {

// What the three-lane loop reads but never changes, and the two outputs it
// keeps for the end of the run. Lanes: oscillators 1 and 3 ("first"),
// oscillator 2 and its copy ("second").
struct alignas(16) ThreeLaneBlock {
  v128_t entriesPerRadian;
  v128_t roundingShift;
  v128_t phasePerHertz;
  v128_t modulationDepth;
  v128_t one;
  v128_t minusOneAndOne;  // (-1, +1): x - 1 in lane 0, x + 1 in lane 1
  v128_t curveFirst;
  v128_t curveSecond;
  v128_t fadeStep;  // the first pair's fades
  v128_t fadeEnd;
  v128_t fadeEndTerm;
  v128_t fadePeak;
  v128_t fadeNorm;
  v128_t lastFirst;   // the unrounded outputs of the last sample written
  v128_t lastSecond;  // (lane 0)
  double fade2End;    // oscillator 2's fade
  double fade2EndTerm;
  double fade2Peak;
  double fade2Norm;
  float fade2Step;
};

// The interpolation pairs of the bank as doubles, derived at compile time:
// the level and slope a lane reads with one load, no widening.
struct WidePair {
  double level;
  double slope;
};
struct WidePairTable {
  WidePair pairs[kBankSize];
};
constexpr WidePairTable MakeWidePairs() {
  WidePairTable table{};
  for (std::size_t v = 0; v < kTableCount; ++v) {
    const int16_t* entries = generated::kWaveTableEntries + kTableSize * v;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      const int32_t next = entries[(i + 1) & (kTableSize - 1)];
      table.pairs[kTableSize * v + i] = {static_cast<double>(entries[i]), static_cast<double>(next - entries[i])};
    }
  }
  return table;
}
inline constexpr WidePairTable kWidePairs = MakeWidePairs();

// The wide form of `table`, one of the bank's InterpolationTable(...).
inline const WidePair* WideTable(const InterpolationPair* table) {
  return kWidePairs.pairs + (table - InterpolationTable(BankTable(0)));
}

// Each lane rounded to float, as stored (Lanes<Double2>::RoundToFloat).
inline v128_t RoundLanesToFloat(v128_t v) {
  Double2 lanes = AsDoubles(v);
  Lanes<Double2>::RoundToFloat(lanes);
  return AsBits(lanes);
}

// The interpolation pair of each lane's table at floor(position), as
// level and slope lanes, and the floor (Lanes<Double2>::FloorAndPair).
inline void FloorAndPairWasm(const ThreeLaneBlock& k, const WidePair* table0, const WidePair* table1,
                             v128_t position, v128_t& whole, v128_t& level, v128_t& slope) {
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
inline v128_t InterpolatedLevel(v128_t position, v128_t whole, v128_t level,
                                v128_t slope) {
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
  const LanePair firstLoaded = LanePair::Load(r.osc1, r.fade1, r.osc3, r.fade3);
  const LanePair secondLoaded = LanePair::Load(r.osc2, r.fade2, r.osc2, r.fade2);
  ThreeLaneBlock block;
  block.entriesPerRadian = wasm_f64x2_splat(kEntriesPerRadian);
  block.roundingShift = wasm_f64x2_splat(kRoundingShift);
  block.phasePerHertz = wasm_f64x2_splat(kPhasePerHertz);
  block.modulationDepth = wasm_f64x2_splat(kModulationDepth);
  block.one = wasm_f64x2_splat(1.0);
  block.minusOneAndOne = wasm_f64x2_make(-1.0, 1.0);
  block.curveFirst = AsBits(firstLoaded.curveFactor);
  block.curveSecond = AsBits(secondLoaded.curveFactor);
  block.fadeStep = AsBits(firstLoaded.fade.step);
  block.fadeEnd = AsBits(firstLoaded.fade.end);
  block.fadeEndTerm = AsBits(firstLoaded.fade.endTerm);
  block.fadePeak = AsBits(firstLoaded.fade.peakAmplitude);
  block.fadeNorm = AsBits(firstLoaded.fade.norm);
  block.lastFirst = AsBits(firstLoaded.lastOutput);
  block.lastSecond = AsBits(secondLoaded.lastOutput);
  block.fade2End = r.fade2.end;
  block.fade2EndTerm = r.fade2.endTerm;
  block.fade2Peak = r.fade2.peakAmplitude;
  block.fade2Norm = r.fade2.norm;
  block.fade2Step = static_cast<float>(r.fade2.step);
  // From here on the compiler knows nothing of the block's contents.
  ThreeLaneBlock* opaque = &block;
  __asm__("" : "+r"(opaque) : : "memory");
  ThreeLaneBlock& k = *opaque;

  const WidePair* const table1 = WideTable(r.osc1.table);
  const WidePair* const table3 = WideTable(r.osc3.table);
  const WidePair* const table2 = WideTable(r.osc2.table);
  SweepLanes first = {AsBits(firstLoaded.sweep.phase), AsBits(firstLoaded.sweep.frequency),
                      AsBits(firstLoaded.sweep.sweepRate)};
  SweepLanes second = {AsBits(secondLoaded.sweep.phase), AsBits(secondLoaded.sweep.frequency),
                       AsBits(secondLoaded.sweep.sweepRate)};
  v128_t amplitudeFirst = AsBits(firstLoaded.amplitude);
  v128_t amplitudeSecond = AsBits(secondLoaded.amplitude);
  v128_t fadePosition = AsBits(firstLoaded.fade.position);
  float fade2Position = r.fade2.position;
  int endedFirst = 0;
  bool endedSecond = false;
  int32_t n = 0;
  while (n < count) {
    v128_t whole, level, slope;
    const v128_t positionFirst = wasm_f64x2_mul(first.phase, k.entriesPerRadian);
    FloorAndPairWasm(k, table1, table3, positionFirst, whole, level, slope);
    const v128_t outputFirst =
        wasm_f64x2_mul(InterpolatedLevel(positionFirst, whole, level, slope), amplitudeFirst);
    const double output3 = wasm_f64x2_extract_lane(outputFirst, 1);
    const float o3 = Oscillator3Value<kMode>(output3);
    v128_t phaseSecond = second.phase;
    if constexpr (kPushesOscillator2<kMode>) {
      // PushOscillator2Phase on oscillator 3's output rounded to float.
      const v128_t o3Lanes = RoundLanesToFloat(wasm_f64x2_splat(output3));
      phaseSecond = RoundLanesToFloat(wasm_f64x2_add(wasm_f64x2_mul(o3Lanes, k.modulationDepth), phaseSecond));
    }
    const v128_t positionSecond = wasm_f64x2_mul(phaseSecond, k.entriesPerRadian);
    FloorAndPairCopied(k, table2, positionSecond, whole, level, slope);
    const v128_t outputSecond =
        wasm_f64x2_mul(InterpolatedLevel(positionSecond, whole, level, slope), amplitudeSecond);

    const SweepLanes nextFirst = AdvanceSweepLanes(k, first, k.curveFirst);
    const SweepLanes nextSecond =
        AdvanceSweepLanes(k, {phaseSecond, second.frequency, second.sweepRate}, k.curveSecond);
    const v128_t zero = wasm_f64x2_const(0.0, 0.0);
    const v128_t held = wasm_v128_or(wasm_f64x2_gt(zero, nextFirst.frequency), wasm_f64x2_gt(zero, nextSecond.frequency));
    if (wasm_i64x2_bitmask(held) != 0) break;  // the second pair's lanes agree
    first = nextFirst;
    second = nextSecond;
    const float sample = MixSample<kAllOscillators, kMode>(static_cast<float>(wasm_f64x2_extract_lane(outputFirst, 0)),
                                                           o3, wasm_f64x2_extract_lane(outputSecond, 0));

    // The first pair's fades (StepFade): the position moved and rounded,
    // the curve at 0 for lanes at or beyond 1, whose gain is then 0.
    fadePosition = RoundLanesToFloat(wasm_f64x2_add(k.fadeStep, fadePosition));
    const v128_t beyond = wasm_f64x2_ge(fadePosition, k.one);
    const v128_t x = wasm_v128_andnot(fadePosition, beyond);
    const v128_t shape = wasm_f64x2_add(wasm_f64x2_div(k.one, wasm_f64x2_sub(x, k.one)),
                                        wasm_f64x2_div(k.one, wasm_f64x2_add(x, k.one)));
    const v128_t gain = wasm_f64x2_mul(wasm_f64x2_mul(wasm_f64x2_add(shape, k.fadeEndTerm), k.fadePeak), k.fadeNorm);
    amplitudeFirst = wasm_v128_andnot(RoundLanesToFloat(gain), beyond);
    endedFirst = static_cast<int>(wasm_i64x2_bitmask(wasm_f64x2_gt(fadePosition, k.fadeEnd)));

    // Oscillator 2's fade: the position in float (MoveFadePosition), the
    // two quotients of the curve (x - 1 and x + 1) in one division.
    fade2Position = k.fade2Step + fade2Position;
    const double position2 = static_cast<double>(fade2Position);
    const v128_t positions2 = wasm_f64x2_splat(position2);
    const v128_t beyond2 = wasm_f64x2_ge(positions2, k.one);
    const v128_t quotients =
        wasm_f64x2_div(k.one, wasm_f64x2_add(wasm_v128_andnot(positions2, beyond2), k.minusOneAndOne));
    const double shape2 = wasm_f64x2_extract_lane(quotients, 0) + wasm_f64x2_extract_lane(quotients, 1);
    const float gain2 = static_cast<float>((shape2 + k.fade2EndTerm) * k.fade2Peak * k.fade2Norm);
    amplitudeSecond = wasm_v128_andnot(wasm_f64x2_splat(static_cast<double>(gain2)), beyond2);
    endedSecond = position2 > k.fade2End;

    // The loop's only stores, last: until here every load of the block may
    // sit next to its use.
    k.lastFirst = outputFirst;
    k.lastSecond = outputSecond;
    buffer[n] = sample;
    ++n;
    if (endedFirst != 0 || endedSecond) break;
  }
  auto lane = [](v128_t v, int i) {
    return static_cast<float>(i == 0 ? wasm_f64x2_extract_lane(v, 0) : wasm_f64x2_extract_lane(v, 1));
  };
  for (int i = 0; i < 2; ++i) {
    OscillatorRegisters& o = i == 0 ? r.osc1 : r.osc3;
    o.phase = lane(first.phase, i);
    o.frequency = lane(first.frequency, i);
    o.sweepRate = lane(first.sweepRate, i);
    o.amplitude = lane(amplitudeFirst, i);
    o.lastOutput = lane(k.lastFirst, i);
  }
  r.fade1.position = lane(fadePosition, 0);
  r.fade3.position = lane(fadePosition, 1);
  r.osc2.phase = lane(second.phase, 0);
  r.osc2.frequency = lane(second.frequency, 0);
  r.osc2.sweepRate = lane(second.sweepRate, 0);
  r.osc2.amplitude = lane(amplitudeSecond, 0);
  r.osc2.lastOutput = lane(k.lastSecond, 0);
  r.fade2.position = fade2Position;
  if ((endedFirst & 1) != 0) r.osc1.active = 0;
  if ((endedFirst & 2) != 0) r.osc3.active = 0;
  if (endedSecond) r.osc2.active = 0;
  return n;
}

}  // namespace tobrin

#endif  // TOBRIN_WASM_SIMD_LANES
