// Three table oscillators stepped in the four lanes of AVX2 vectors:
// oscillator 1, oscillator 3, oscillator 2 and a copy of oscillator 2 whose
// results are not used. As with the two-lane form, every lane does the
// scalar step's IEEE operations in the scalar step's order (no fused
// multiply-add: AVX2 alone does not enable it), so the results are the
// same bit for bit. Only for processors that have AVX2 (CpuHasAvx2).
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOBRIN_OSCILLATOR_LANES_AVX2 1

#include <immintrin.h>

#include <cstdint>

#include "fade_envelope.h"
#include "oscillator_step.h"

#define TOBRIN_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace tobrin {

TOBRIN_AVX2 __m256d RoundToFloat4(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// Lanes osc1, osc3, osc2, osc2 of one field.
TOBRIN_AVX2 __m256d Lanes4(double osc1, double osc3, double osc2) { return _mm256_set_pd(osc2, osc2, osc3, osc1); }

struct FourLanes {
  __m256d phase;
  __m256d frequency;
  __m256d sweepRate;
  __m256d amplitude;
  __m256d lastOutput;  // the unrounded y of the last step; rounded when stored
  __m256d curveFactor;
  __m256d fadePosition;
  __m256d fadeStep;
  __m256d fadeEnd;
  __m256d fadeEndTerm;
  __m256d peakAmplitude;
  __m256d fadeNorm;
  const InterpolationPair* table1;
  const InterpolationPair* table3;
  const InterpolationPair* table2;
};

TOBRIN_AVX2 FourLanes LoadFourLanes(const OscillatorRegisters& o1, const FadeRegisters& f1, const OscillatorRegisters& o3,
                                    const FadeRegisters& f3, const OscillatorRegisters& o2, const FadeRegisters& f2) {
  auto d = [](float v) { return static_cast<double>(v); };
  return {Lanes4(d(o1.phase), d(o3.phase), d(o2.phase)),
          Lanes4(d(o1.frequency), d(o3.frequency), d(o2.frequency)),
          Lanes4(d(o1.sweepRate), d(o3.sweepRate), d(o2.sweepRate)),
          Lanes4(d(o1.amplitude), d(o3.amplitude), d(o2.amplitude)),
          Lanes4(d(o1.lastOutput), d(o3.lastOutput), d(o2.lastOutput)),
          Lanes4(o1.curveFactor, o3.curveFactor, o2.curveFactor),
          Lanes4(d(f1.position), d(f3.position), d(f2.position)),
          Lanes4(f1.step, f3.step, f2.step),
          Lanes4(f1.end, f3.end, f2.end),
          Lanes4(f1.endTerm, f3.endTerm, f2.endTerm),
          Lanes4(f1.peakAmplitude, f3.peakAmplitude, f2.peakAmplitude),
          Lanes4(f1.norm, f3.norm, f2.norm),
          o1.table,
          o3.table,
          o2.table};
}

// Lane `lane` (0 osc1, 1 osc3, 2 osc2) as a double.
TOBRIN_AVX2 double LaneOf(__m256d v, int lane) {
  alignas(32) double values[4];
  _mm256_store_pd(values, v);
  return values[lane];
}

TOBRIN_AVX2 void StoreFourLane(const FourLanes& p, int lane, OscillatorRegisters& o, FadeRegisters& f) {
  o.phase = static_cast<float>(LaneOf(p.phase, lane));
  o.frequency = static_cast<float>(LaneOf(p.frequency, lane));
  o.sweepRate = static_cast<float>(LaneOf(p.sweepRate, lane));
  o.amplitude = static_cast<float>(LaneOf(p.amplitude, lane));
  o.lastOutput = static_cast<float>(LaneOf(p.lastOutput, lane));
  f.position = static_cast<float>(LaneOf(p.fadePosition, lane));
}

// TableLookup of every lane, times amplitude (the floor as in LookupLanes).
TOBRIN_AVX2 __m256d LookupFourLanes(const FourLanes& p) {
  const __m256d shift = _mm256_set1_pd(kRoundingShift);
  const __m256d position = _mm256_mul_pd(p.phase, _mm256_set1_pd(kEntriesPerRadian));
  const __m256d shifted = _mm256_add_pd(position, shift);
  const __m256d nearest = _mm256_sub_pd(shifted, shift);
  const __m256d roundedUp = _mm256_cmp_pd(position, nearest, _CMP_LT_OQ);
  const __m256d whole = _mm256_sub_pd(nearest, _mm256_and_pd(roundedUp, _mm256_set1_pd(1.0)));
  const __m256i wholeBits = _mm256_add_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(roundedUp));
  const __m256d fraction = _mm256_sub_pd(RoundToFloat4(position), whole);

  const __m128i lowBits = _mm256_castsi256_si128(wholeBits);
  const __m128i highBits = _mm256_extracti128_si256(wholeBits, 1);
  const uint32_t index1 = static_cast<uint32_t>(_mm_cvtsi128_si32(lowBits)) & 2047u;
  const uint32_t index3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(lowBits, 8))) & 2047u;
  const uint32_t index2 = static_cast<uint32_t>(_mm_cvtsi128_si32(highBits)) & 2047u;
  const __m128 pair1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.table1 + index1)));
  const __m128 pair3 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.table3 + index3)));
  const __m128 pair2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.table2 + index2)));
  const __m128 first = _mm_unpacklo_ps(pair1, pair3);   // level1 level3 slope1 slope3
  const __m128 second = _mm_unpacklo_ps(pair2, pair2);  // level2 level2 slope2 slope2
  const __m256d level = _mm256_cvtps_pd(_mm_movelh_ps(first, second));
  const __m256d slope = _mm256_cvtps_pd(_mm_movehl_ps(second, first));
  const __m256d w = _mm256_add_pd(level, _mm256_mul_pd(fraction, slope));
  return _mm256_mul_pd(w, p.amplitude);
}

}  // namespace tobrin

#undef TOBRIN_AVX2
#endif
