// The four-lane AVX2 lane type for the lane templates (lane_operations.h):
// oscillator 1, oscillator 3, oscillator 2 and a copy of oscillator 2 whose
// results are not used. No fused multiply-add: AVX2 alone does not enable
// it. Compiled where TOBRIN_AVX2_LANES; run only where RenderUsesAvx2.
#pragma once

#include "render_paths.h"

#if TOBRIN_AVX2_LANES
#include <immintrin.h>

#include <cstdint>

#include "fade_envelope.h"
#include "lane_operations.h"
#include "oscillator_lanes.h"
#include "oscillator_step.h"
#include "wide_pairs.h"

#define TOBRIN_AVX2 __attribute__((target("avx2")))

namespace tobrin {

using Double4 = double __attribute__((vector_size(32)));

struct TableQuad {
  const InterpolationPair* table1;
  const InterpolationPair* table3;
  const InterpolationPair* table2;
};

template <>
struct Lanes<Double4> {
  using Mask = Double4;  // all bits set in a lane where true
  using Tables = TableQuad;
  using Stored = Double4;  // every lane float-exact
  using LaneTable = const WidePair*;  // what TableLanes reads for each lane

  TOBRIN_AVX2 static void RoundToFloat(Double4& v) { v = _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
  TOBRIN_AVX2 static void Greater(const Double4& a, const Double4& b, Mask& m) { m = _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  TOBRIN_AVX2 static void AtLeast(const Double4& a, double b, Mask& m) {
    m = _mm256_cmp_pd(a, _mm256_set1_pd(b), _CMP_GE_OQ);
  }
  TOBRIN_AVX2 static const Double4& Widen(const Double4& v) { return v; }
  TOBRIN_AVX2 static void Keep(const Double4& v, Double4& stored) {
    stored = v;
    RoundToFloat(stored);
  }
  TOBRIN_AVX2 static void ZeroWhere(const Mask& m, Double4& v) { v = _mm256_andnot_pd(m, v); }
  // v with its bits exclusive-or `bits` (a sign flipped where bits is -0).
  TOBRIN_AVX2 static void XorBits(const Double4& bits, Double4& v) { v = _mm256_xor_pd(v, bits); }
  // Bit k set where lane k is true.
  TOBRIN_AVX2 static int Bits(const Mask& m) { return _mm256_movemask_pd(m); }
  using Floats = __m128;
  TOBRIN_AVX2 static void ToFloats(const Double4& v, Floats& f) { f = _mm256_cvtpd_ps(v); }
  TOBRIN_AVX2 static void FromFloats(const Floats& f, Double4& v) { v = _mm256_cvtps_pd(f); }
  TOBRIN_AVX2 static void AddFloats(const Floats& a, const Floats& b, Floats& sum) { sum = _mm_add_ps(a, b); }
  TOBRIN_AVX2 static int NegativeFloats(const Floats& f) { return _mm_movemask_ps(_mm_cmplt_ps(f, _mm_setzero_ps())); }
  // Each lane rounded to float into out[k][n].
  TOBRIN_AVX2 static void StoreEachAsFloat(const Double4& v, float* const* out, int32_t n) {
    StoreEachFloat(_mm256_cvtpd_ps(v), out, n);
  }
  // Two samples of each lane's output as floats (ToFloats) into
  // out[k][n..n + 1]: four 8-byte stores instead of eight of 4 bytes.
  static constexpr bool kStoresPairs = true;
  TOBRIN_AVX2 static void StoreEachPair(const Floats& first, const Floats& second, float* const* out, int32_t n) {
    const __m128 lanes01 = _mm_unpacklo_ps(first, second);  // lane 0 twice, lane 1 twice
    const __m128 lanes23 = _mm_unpackhi_ps(first, second);
    _mm_storel_pi(reinterpret_cast<__m64*>(out[0] + n), lanes01);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out[1] + n), lanes01);
    _mm_storel_pi(reinterpret_cast<__m64*>(out[2] + n), lanes23);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out[3] + n), lanes23);
  }
  // Float k into out[k][n].
  TOBRIN_AVX2 static void StoreEachFloat(const Floats& floats, float* const* out, int32_t n) {
    _mm_store_ss(out[0] + n, floats);
    _mm_store_ss(out[1] + n, _mm_movehdup_ps(floats));
    _mm_store_ss(out[2] + n, _mm_movehl_ps(floats, floats));
    _mm_store_ss(out[3] + n, _mm_shuffle_ps(floats, floats, _MM_SHUFFLE(3, 3, 3, 3)));
  }

  // floor(position) exactly (AVX rounds towards minus infinity in one
  // instruction), and each lane's table entry: the floor plus 1.5 x 2^52
  // holds it in its low bits, as two's complement for a negative floor.
  TOBRIN_AVX2 static void FloorAndEntries(const Double4& position, Double4& whole, __m128i& lowBits,
                                          __m128i& highBits) {
    whole = _mm256_round_pd(position, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256i wholeBits = _mm256_castpd_si256(_mm256_add_pd(whole, _mm256_set1_pd(kRoundingShift)));
    lowBits = _mm256_castsi256_si128(wholeBits);
    highBits = _mm256_extracti128_si256(wholeBits, 1);
  }
  TOBRIN_AVX2 static uint32_t Entry(const __m128i& bits) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bits)) & 2047u;
  }
  TOBRIN_AVX2 static uint32_t HighEntry(const __m128i& bits) { return Entry(_mm_srli_si128(bits, 8)); }
  TOBRIN_AVX2 static __m128 PairAt(const InterpolationPair* table, uint32_t entry) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + entry)));
  }
  // Levels and slopes of lanes 0 to 3 from their pairs (level, slope).
  TOBRIN_AVX2 static void Unpair(const __m128& pair0, const __m128& pair1, const __m128& pair2, const __m128& pair3,
                                 Double4& level, Double4& slope) {
    const __m128 first = _mm_unpacklo_ps(pair0, pair1);   // level0 level1 slope0 slope1
    const __m128 second = _mm_unpacklo_ps(pair2, pair3);  // level2 level3 slope2 slope3
    level = _mm256_cvtps_pd(_mm_movelh_ps(first, second));
    slope = _mm256_cvtps_pd(_mm_movehl_ps(second, first));
  }

  // Oscillators 1, 3 and 2 in lanes 0, 1 and 2; lane 3 reads nothing.
  TOBRIN_AVX2 static void FloorAndPair(const Tables& tables, const Double4& position, Double4& whole, Double4& level,
                                       Double4& slope) {
    __m128i lowBits, highBits;
    FloorAndEntries(position, whole, lowBits, highBits);
    const __m128 pair2 = PairAt(tables.table2, Entry(highBits));
    Unpair(PairAt(tables.table1, Entry(lowBits)), PairAt(tables.table3, HighEntry(lowBits)), pair2, pair2, level,
           slope);
  }
  // Lane k in tables[k] (four oscillators of several voices), from the
  // pairs as doubles: a 16-byte load per lane and no widening.
  TOBRIN_AVX2 static void FloorAndPair(const WidePair* const* tables, const Double4& position, Double4& whole,
                                       Double4& level, Double4& slope) {
    __m128i lowBits, highBits;
    FloorAndEntries(position, whole, lowBits, highBits);
    const __m256d pairs02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&tables[0][Entry(lowBits)].level)),
                                                 _mm_loadu_pd(&tables[2][Entry(highBits)].level), 1);
    const __m256d pairs13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&tables[1][HighEntry(lowBits)].level)),
                             _mm_loadu_pd(&tables[3][HighEntry(highBits)].level), 1);
    level = _mm256_unpacklo_pd(pairs02, pairs13);
    slope = _mm256_unpackhi_pd(pairs02, pairs13);
  }
  // Lane k in tables[k], from the float pairs.
  TOBRIN_AVX2 static void FloorAndPair(const InterpolationPair* const* tables, const Double4& position,
                                       Double4& whole, Double4& level, Double4& slope) {
    __m128i lowBits, highBits;
    FloorAndEntries(position, whole, lowBits, highBits);
    Unpair(PairAt(tables[0], Entry(lowBits)), PairAt(tables[1], HighEntry(lowBits)), PairAt(tables[2], Entry(highBits)),
           PairAt(tables[3], HighEntry(highBits)), level, slope);
  }
};

// Oscillators 1, 3 and 2 (twice), with their fades.
struct FourLanes {
  Sweep<Double4> sweep;
  Double4 amplitude;
  Double4 lastOutput;  // the unrounded y of the last step; rounded when stored
  Double4 curveFactor;
  FadeLanes<Double4> fade;
  TableQuad tables;
};

// Lanes osc1, osc3, osc2, osc2 of one field.
TOBRIN_AVX2 inline Double4 Lanes4(double osc1, double osc3, double osc2) {
  return _mm256_set_pd(osc2, osc2, osc3, osc1);
}

TOBRIN_AVX2 inline void LoadFourLanes(FourLanes& lanes, const OscillatorRegisters& o1, const FadeLanes<double>& f1,
                                      const OscillatorRegisters& o3, const FadeLanes<double>& f3,
                                      const OscillatorRegisters& o2, const FadeLanes<double>& f2) {
  auto d = [](float v) { return static_cast<double>(v); };
  lanes.sweep.phase = Lanes4(d(o1.phase), d(o3.phase), d(o2.phase));
  lanes.sweep.frequency = Lanes4(d(o1.frequency), d(o3.frequency), d(o2.frequency));
  lanes.sweep.sweepRate = Lanes4(d(o1.sweepRate), d(o3.sweepRate), d(o2.sweepRate));
  lanes.amplitude = Lanes4(d(o1.amplitude), d(o3.amplitude), d(o2.amplitude));
  lanes.lastOutput = Lanes4(d(o1.lastOutput), d(o3.lastOutput), d(o2.lastOutput));
  lanes.curveFactor = Lanes4(o1.curveFactor, o3.curveFactor, o2.curveFactor);
  lanes.fade.position = Lanes4(d(f1.position), d(f3.position), d(f2.position));
  lanes.fade.step = Lanes4(f1.step, f3.step, f2.step);
  lanes.fade.end = Lanes4(f1.end, f3.end, f2.end);
  lanes.fade.endTerm = Lanes4(f1.endTerm, f3.endTerm, f2.endTerm);
  lanes.fade.peakAmplitude = Lanes4(f1.peakAmplitude, f3.peakAmplitude, f2.peakAmplitude);
  lanes.fade.norm = Lanes4(f1.norm, f3.norm, f2.norm);
  lanes.tables = {o1.table, o3.table, o2.table};
}

// Writes lane `lane` (0 osc1, 1 osc3, 2 osc2) back into the registers.
TOBRIN_AVX2 inline void StoreFourLane(const FourLanes& p, int lane, OscillatorRegisters& o, FadeLanes<double>& f) {
  o.phase = static_cast<float>(p.sweep.phase[lane]);
  o.frequency = static_cast<float>(p.sweep.frequency[lane]);
  o.sweepRate = static_cast<float>(p.sweep.sweepRate[lane]);
  o.amplitude = static_cast<float>(p.amplitude[lane]);
  o.lastOutput = static_cast<float>(p.lastOutput[lane]);
  f.position = static_cast<float>(p.fade.position[lane]);
}

}  // namespace tobrin

#undef TOBRIN_AVX2

// A render loop built for AVX2 that runs the lane templates (see
// TOBRIN_LANE_KERNEL).
#define TOBRIN_AVX2_KERNEL __attribute__((target("avx2"), flatten))
#endif  // TOBRIN_AVX2_LANES
