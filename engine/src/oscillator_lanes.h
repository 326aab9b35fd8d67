// The two-lane types: two oscillators' fields, one per lane, for the lane
// templates (lane_operations.h), in SSE2 (TOBRIN_SSE2_LANES) or in
// WebAssembly SIMD128 (TOBRIN_WASM_SIMD_LANES, oscillator_lanes_wasm.h),
// and the pair of oscillators the two-lane render loops run.
#pragma once

#include "render_paths.h"

#if TOBRIN_TWO_LANES
#include <cstdint>

#include "fade_envelope.h"
#include "lane_operations.h"
#include "oscillator_step.h"
#include "wide_pairs.h"

namespace tobrin {

using Double2 = double __attribute__((vector_size(16)));

// 1.5 x 2^52: the sum of it and a double below 2^51 in magnitude has a unit
// in the last place of exactly 1.
inline constexpr double kRoundingShift = 6755399441055744.0;

struct TablePair {
  const InterpolationPair* table0;
  const InterpolationPair* table1;
};
// The same tables' pairs as doubles (wide_pairs.h).
struct WideTablePair {
  const WidePair* table0;
  const WidePair* table1;
};

}  // namespace tobrin

#if TOBRIN_SSE2_LANES
#include <emmintrin.h>

namespace tobrin {

template <>
struct Lanes<Double2> {
  using Mask = Double2;  // all bits set in a lane where true
  using Tables = TablePair;
  using Stored = Double2;  // every lane float-exact
  using LaneTable = const WidePair*;  // what the voice lanes read for each lane

  static void RoundToFloat(Double2& v) { v = _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
  static void Greater(const Double2& a, const Double2& b, Mask& m) { m = _mm_cmpgt_pd(a, b); }
  static void AtLeast(const Double2& a, double b, Mask& m) { m = _mm_cmpge_pd(a, _mm_set1_pd(b)); }
  static const Double2& Widen(const Double2& v) { return v; }
  static void Keep(const Double2& v, Double2& stored) {
    stored = v;
    RoundToFloat(stored);
  }
  static void ZeroWhere(const Mask& m, Double2& v) { v = _mm_andnot_pd(m, v); }
  // v with its bits exclusive-or `bits` (a sign flipped where bits is -0).
  static void XorBits(const Double2& bits, Double2& v) { v = _mm_xor_pd(v, bits); }
  // Bit k set where lane k is true.
  static int Bits(const Mask& m) { return _mm_movemask_pd(m); }
  using Floats = __m128;  // lanes 0 and 1
  static void ToFloats(const Double2& v, Floats& f) { f = _mm_cvtpd_ps(v); }
  static void FromFloats(const Floats& f, Double2& v) { v = _mm_cvtps_pd(f); }
  static void AddFloats(const Floats& a, const Floats& b, Floats& sum) { sum = _mm_add_ps(a, b); }
  static int NegativeFloats(const Floats& f) { return _mm_movemask_ps(_mm_cmplt_ps(f, _mm_setzero_ps())) & 3; }
  // Each lane rounded to float into out[k][n].
  static void StoreEachAsFloat(const Double2& v, float* const* out, int32_t n) {
    const __m128 floats = _mm_cvtpd_ps(v);
    _mm_store_ss(out[0] + n, floats);
    _mm_store_ss(out[1] + n, _mm_shuffle_ps(floats, floats, _MM_SHUFFLE(1, 1, 1, 1)));
  }

  // Floor: adding 1.5 x 2^52 rounds the position to the nearest integer,
  // held in the low bits of the sum; one less where that rounded up.
  static void Floor(const Double2& position, Double2& whole, uint32_t& index0, uint32_t& index1) {
    const __m128d shift = _mm_set1_pd(kRoundingShift);
    const __m128d shifted = _mm_add_pd(position, shift);
    const __m128d nearest = _mm_sub_pd(shifted, shift);
    const __m128d roundedUp = _mm_cmplt_pd(position, nearest);
    whole = _mm_sub_pd(nearest, _mm_and_pd(roundedUp, _mm_set1_pd(1.0)));
    const __m128i wholeBits = _mm_add_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(roundedUp));
    index0 = static_cast<uint32_t>(_mm_cvtsi128_si32(wholeBits)) & 2047u;
    index1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(wholeBits, 8))) & 2047u;
  }
  static void FloorAndPair(const Tables& tables, const Double2& position, Double2& whole, Double2& level,
                           Double2& slope) {
    uint32_t index0, index1;
    Floor(position, whole, index0, index1);
    const __m128i pair0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tables.table0 + index0));
    const __m128i pair1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tables.table1 + index1));
    const __m128 pairs = _mm_castsi128_ps(_mm_unpacklo_epi64(pair0, pair1));  // level0 slope0 level1 slope1
    level = _mm_cvtps_pd(_mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(3, 1, 2, 0)));
    slope = _mm_cvtps_pd(_mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 0, 3, 1)));
  }
  // The same from the wide pairs: one load per lane, no widening.
  static void FloorAndPair(const WideTablePair& tables, const Double2& position, Double2& whole, Double2& level,
                           Double2& slope) {
    uint32_t index0, index1;
    Floor(position, whole, index0, index1);
    const __m128d pair0 = _mm_loadu_pd(&tables.table0[index0].level);
    const __m128d pair1 = _mm_loadu_pd(&tables.table1[index1].level);
    level = _mm_unpacklo_pd(pair0, pair1);
    slope = _mm_unpackhi_pd(pair0, pair1);
  }
  // Lane k in tables[k].
  static void FloorAndPair(const WidePair* const* tables, const Double2& position, Double2& whole, Double2& level,
                           Double2& slope) {
    FloorAndPair(WideTablePair{tables[0], tables[1]}, position, whole, level, slope);
  }
  static void FloorAndPair(const InterpolationPair* const* tables, const Double2& position, Double2& whole,
                           Double2& level, Double2& slope) {
    FloorAndPair(TablePair{tables[0], tables[1]}, position, whole, level, slope);
  }
};

inline Double2 LanesOf(double a, double b) { return _mm_set_pd(b, a); }
inline Double2 Splat(double a) { return _mm_set1_pd(a); }
inline double Low(const Double2& v) { return v[0]; }
inline double High(const Double2& v) { return v[1]; }
// Both lanes rounded to float, into out[0] and out[1].
inline void StoreTwoFloats(float* out, const Double2& v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(v));
}

}  // namespace tobrin

#else
#include "oscillator_lanes_wasm.h"
#endif

namespace tobrin {

// Two table oscillators, one per lane, with their fades.
struct LanePair {
  Sweep<Double2> sweep;
  Double2 amplitude;
  Double2 lastOutput;  // the unrounded y of the last step; rounded when stored
  Double2 curveFactor;
  FadeLanes<Double2> fade;
  TablePair tables;

  static LanePair Load(const OscillatorRegisters& a, const FadeLanes<double>& fa, const OscillatorRegisters& b,
                       const FadeLanes<double>& fb) {
    auto d = [](float v) { return static_cast<double>(v); };
    return {{LanesOf(d(a.phase), d(b.phase)), LanesOf(d(a.frequency), d(b.frequency)),
             LanesOf(d(a.sweepRate), d(b.sweepRate))},
            LanesOf(d(a.amplitude), d(b.amplitude)),
            LanesOf(d(a.lastOutput), d(b.lastOutput)),
            LanesOf(a.curveFactor, b.curveFactor),
            {LanesOf(d(fa.position), d(fb.position)), LanesOf(fa.step, fb.step), LanesOf(fa.end, fb.end),
             LanesOf(fa.endTerm, fb.endTerm), LanesOf(fa.peakAmplitude, fb.peakAmplitude), LanesOf(fa.norm, fb.norm)},
            {a.table, b.table}};
  }

  // Write lane `lane` back into the oscillator's and its fade's registers.
  void StoreOscillator(int lane, OscillatorRegisters& o) const {
    auto pick = [lane](const Double2& v) { return static_cast<float>(lane == 0 ? Low(v) : High(v)); };
    o.phase = pick(sweep.phase);
    o.frequency = pick(sweep.frequency);
    o.sweepRate = pick(sweep.sweepRate);
    o.amplitude = pick(amplitude);
    o.lastOutput = pick(lastOutput);
  }
  void StoreFade(int lane, FadeLanes<double>& f) const {
    f.position = static_cast<float>(lane == 0 ? Low(fade.position) : High(fade.position));
  }
};

}  // namespace tobrin

#endif  // TOBRIN_TWO_LANES
