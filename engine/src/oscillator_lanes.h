// Three table oscillators stepped side by side in two-lane SSE2 vectors:
// oscillators 1 and 3 in one pair of lanes, oscillator 2 (twice) in the
// other. Every lane does exactly the scalar step's IEEE operations in the
// scalar step's order, so samples and state come out bit for bit the same;
// the vectors only do two oscillators' operations in one instruction.
#pragma once

#if defined(__SSE2__)
#define TOBRIN_OSCILLATOR_LANES 1

#include <emmintrin.h>

#include <cstdint>

#include "fade_envelope.h"
#include "oscillator_step.h"

namespace tobrin {

// 1.5 x 2^52: the sum of it and a double below 2^51 in magnitude has a unit
// in the last place of exactly 1.
inline constexpr double kRoundingShift = 6755399441055744.0;

// Rounds each lane to float and widens it again: the value a float field
// holds once the lane is stored.
inline __m128d RoundToFloat(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

inline __m128d LanesOf(float a, float b) {
  return _mm_set_pd(static_cast<double>(b), static_cast<double>(a));
}
inline __m128d LanesOf(double a, double b) { return _mm_set_pd(b, a); }
inline double Low(__m128d v) { return _mm_cvtsd_f64(v); }
inline double High(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// The per-sample fields of two oscillators, one per lane. Every lane holds
// the double value of its float field (or, for the constants, the double
// the scalar step uses).
struct LanePair {
  __m128d phase;
  __m128d frequency;
  __m128d sweepRate;
  __m128d amplitude;
  __m128d lastOutput;  // the unrounded y of the last step; rounded when stored
  __m128d curveFactor;
  __m128d fadePosition;
  __m128d fadeStep;
  __m128d fadeEnd;
  __m128d fadeEndTerm;
  __m128d peakAmplitude;
  __m128d fadeNorm;
  const InterpolationPair* table0;
  const InterpolationPair* table1;

  static LanePair Load(const OscillatorRegisters& a, const FadeRegisters& fa, const OscillatorRegisters& b,
                       const FadeRegisters& fb) {
    return {LanesOf(a.phase, b.phase),
            LanesOf(a.frequency, b.frequency),
            LanesOf(a.sweepRate, b.sweepRate),
            LanesOf(a.amplitude, b.amplitude),
            LanesOf(a.lastOutput, b.lastOutput),
            LanesOf(a.curveFactor, b.curveFactor),
            LanesOf(fa.position, fb.position),
            LanesOf(fa.step, fb.step),
            LanesOf(fa.end, fb.end),
            LanesOf(fa.endTerm, fb.endTerm),
            LanesOf(fa.peakAmplitude, fb.peakAmplitude),
            LanesOf(fa.norm, fb.norm),
            a.table,
            b.table};
  }
};

// Writes lane `lane` of `pair` back into the oscillator's registers.
inline void StoreLane(const LanePair& pair, int lane, OscillatorRegisters& o, FadeRegisters& f) {
  auto pick = [lane](__m128d v) { return static_cast<float>(lane == 0 ? Low(v) : High(v)); };
  o.phase = pick(pair.phase);
  o.frequency = pick(pair.frequency);
  o.sweepRate = pick(pair.sweepRate);
  o.amplitude = pick(pair.amplitude);
  o.lastOutput = pick(pair.lastOutput);
  f.position = pick(pair.fadePosition);
}

// Table lookup of both lanes (TableLookup, lane by lane), times amplitude.
inline __m128d LookupLanes(const LanePair& p) {
  const __m128d shift = _mm_set1_pd(kRoundingShift);
  const __m128d position = _mm_mul_pd(p.phase, _mm_set1_pd(kEntriesPerRadian));
  // Floor: adding 1.5 x 2^52 rounds |position| < 2^51 to the nearest
  // integer, held in the low bits of the sum; one less where that rounded
  // up. |position| stays below about 2e11 (see TableLookup).
  const __m128d shifted = _mm_add_pd(position, shift);
  const __m128d nearest = _mm_sub_pd(shifted, shift);
  const __m128d roundedUp = _mm_cmplt_pd(position, nearest);
  const __m128d whole = _mm_sub_pd(nearest, _mm_and_pd(roundedUp, _mm_set1_pd(1.0)));
  const __m128i wholeBits = _mm_add_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(roundedUp));
  const __m128d fraction = _mm_sub_pd(RoundToFloat(position), whole);

  const uint32_t index0 = static_cast<uint32_t>(_mm_cvtsi128_si32(wholeBits)) & 2047u;
  const uint32_t index1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(wholeBits, 8))) & 2047u;
  const __m128i pair0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.table0 + index0));
  const __m128i pair1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.table1 + index1));
  const __m128 pairs = _mm_castsi128_ps(_mm_unpacklo_epi64(pair0, pair1));  // level0 slope0 level1 slope1
  const __m128d level = _mm_cvtps_pd(_mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(3, 1, 2, 0)));
  const __m128d slope = _mm_cvtps_pd(_mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 0, 3, 1)));
  const __m128d w = _mm_add_pd(level, _mm_mul_pd(fraction, slope));
  return _mm_mul_pd(w, p.amplitude);
}

// The new phase, frequency and sweep rate of both lanes (StepOscillator's
// steps 6 to 8), not yet stored. held has a bit set for each lane whose new
// frequency is below zero.
struct LaneAdvance {
  __m128d phase;
  __m128d frequency;
  __m128d sweepRate;
  int held;
};
inline LaneAdvance AdvanceLanes(const LanePair& p) {
  LaneAdvance next;
  next.phase = RoundToFloat(_mm_add_pd(_mm_mul_pd(p.frequency, _mm_set1_pd(kPhasePerHertz)), p.phase));
  next.frequency = RoundToFloat(_mm_add_pd(p.frequency, p.sweepRate));
  next.sweepRate = RoundToFloat(_mm_mul_pd(p.curveFactor, p.sweepRate));
  next.held = _mm_movemask_pd(_mm_cmplt_pd(next.frequency, _mm_setzero_pd()));
  return next;
}
inline void CommitAdvance(LanePair& p, const LaneAdvance& next, __m128d output) {
  p.phase = next.phase;
  p.frequency = next.frequency;
  p.sweepRate = next.sweepRate;
  p.lastOutput = output;
}

// Moves both lanes' fades on (StepFade, lane by lane, with the quotients of
// fadeShape given). Returns the lanes whose fade has passed its end.
inline int FadeAmplitudes(LanePair& p, __m128d shape, __m128d atOrBeyondOne) {
  const __m128d amplitude = RoundToFloat(_mm_mul_pd(_mm_mul_pd(_mm_add_pd(shape, p.fadeEndTerm), p.peakAmplitude), p.fadeNorm));
  p.amplitude = _mm_andnot_pd(atOrBeyondOne, amplitude);
  return _mm_movemask_pd(_mm_cmpgt_pd(p.fadePosition, p.fadeEnd));
}

// Fade positions one step on; lanes at or beyond 1 are returned in `beyond`
// and replaced by 0 in the result, so that no division by zero happens for
// a value that is then discarded.
inline __m128d MoveFade(LanePair& p, __m128d& beyond) {
  p.fadePosition = RoundToFloat(_mm_add_pd(p.fadeStep, p.fadePosition));
  beyond = _mm_cmpge_pd(p.fadePosition, _mm_set1_pd(1.0));
  return _mm_andnot_pd(beyond, p.fadePosition);
}

}  // namespace tobrin

#endif  // __SSE2__
