// The eight-lane AVX-512 lane type for the lane templates
// (lane_operations.h): eight oscillators of several voices, lane k reading
// tables[k]. Only AVX-512F instructions, and no fused multiply-add (the
// templates multiply and add apart, and -ffp-contract=off keeps them so).
// Compiled where TOBRIN_AVX512_LANES; run only where RenderUsesAvx512. The
// same render loops run on every build with Plain8 (oscillator_lanes_plain8.h),
// which the tests check on processors without AVX-512.
#pragma once

#include "render_paths.h"

#if TOBRIN_AVX512_LANES
// GCC 12's AVX-512 intrinsics leave the unused part of a result
// uninitialised on purpose, and -Wmaybe-uninitialized reports that inside
// its own header wherever they are inlined; include this header before any
// other that includes immintrin.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstdint>

#include "engine/wavetable_bank.h"
#include "lane_operations.h"

#define TOBRIN_AVX512 __attribute__((target("avx512f")))

namespace tobrin {

using Double8 = double __attribute__((vector_size(64)));

template <>
struct Lanes<Double8> {
  using Mask = __mmask8;  // bit k set where lane k is true
  using Tables = const InterpolationPair* const*;  // lane k reads tables[k]
  using Stored = Double8;  // every lane float-exact
  using LaneTable = const InterpolationPair*;  // gathered as float pairs

  TOBRIN_AVX512 static void RoundToFloat(Double8& v) { v = _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
  TOBRIN_AVX512 static void Greater(const Double8& a, const Double8& b, Mask& m) {
    m = _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ);
  }
  TOBRIN_AVX512 static void AtLeast(const Double8& a, double b, Mask& m) {
    m = _mm512_cmp_pd_mask(a, _mm512_set1_pd(b), _CMP_GE_OQ);
  }
  TOBRIN_AVX512 static const Double8& Widen(const Double8& v) { return v; }
  TOBRIN_AVX512 static void Keep(const Double8& v, Double8& stored) {
    stored = v;
    RoundToFloat(stored);
  }
  // +0 where m is set (as the SSE2 and AVX2 lanes' and-not gives).
  TOBRIN_AVX512 static void ZeroWhere(const Mask& m, Double8& v) {
    v = _mm512_maskz_mov_pd(static_cast<__mmask8>(~m), v);
  }
  // v with its bits exclusive-or `bits` (a sign flipped where bits is -0).
  TOBRIN_AVX512 static void XorBits(const Double8& bits, Double8& v) {
    v = _mm512_castsi512_pd(_mm512_xor_epi64(_mm512_castpd_si512(v), _mm512_castpd_si512(bits)));
  }
  TOBRIN_AVX512 static int Bits(const Mask& m) { return static_cast<int>(m); }
  using Floats = __m256;
  TOBRIN_AVX512 static void ToFloats(const Double8& v, Floats& f) { f = _mm512_cvtpd_ps(v); }
  TOBRIN_AVX512 static void FromFloats(const Floats& f, Double8& v) { v = _mm512_cvtps_pd(f); }
  TOBRIN_AVX512 static void AddFloats(const Floats& a, const Floats& b, Floats& sum) { sum = _mm256_add_ps(a, b); }
  TOBRIN_AVX512 static int NegativeFloats(const Floats& f) {
    return _mm256_movemask_ps(_mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_LT_OQ));
  }
  // Each lane rounded to float into out[k][n].
  TOBRIN_AVX512 static void StoreEachAsFloat(const Double8& v, float* const* out, int32_t n) {
    alignas(32) float floats[8];
    _mm256_store_ps(floats, _mm512_cvtpd_ps(v));
    for (int k = 0; k < 8; ++k) out[k][n] = floats[k];
  }

  // floor(position) exactly (rounding towards minus infinity), and the
  // pair at each lane's entry: the floor plus 1.5 x 2^52 holds the entry in
  // its low bits (two's complement for a negative floor), and one gather
  // reads the eight pairs at tables[k] + entry, each address given as its
  // byte distance from tables[0].
  TOBRIN_AVX512 static void FloorAndPair(Tables tables, const Double8& position, Double8& whole, Double8& level,
                                         Double8& slope) {
    whole = _mm512_roundscale_pd(position, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512i wholeBits = _mm512_castpd_si512(_mm512_add_pd(whole, _mm512_set1_pd(6755399441055744.0)));
    const __m512i entries = _mm512_and_epi64(wholeBits, _mm512_set1_epi64(2047));
    const __m512i base = _mm512_set1_epi64(static_cast<long long>(reinterpret_cast<uintptr_t>(tables[0])));
    const __m512i starts = _mm512_loadu_si512(static_cast<const void*>(tables));
    const __m512i offsets =
        _mm512_add_epi64(_mm512_sub_epi64(starts, base), _mm512_slli_epi64(entries, 3));
    const __m512 pairs = _mm512_castsi512_ps(_mm512_i64gather_epi64(offsets, static_cast<const void*>(tables[0]), 1));
    // level0 .. level7 in the low half, slope0 .. slope7 in the high half.
    const __m512 split =
        _mm512_permutexvar_ps(_mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15), pairs);
    level = _mm512_cvtps_pd(_mm512_castps512_ps256(split));
    slope = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(split), 1)));
  }
};

}  // namespace tobrin

#undef TOBRIN_AVX512

// A render loop built for AVX-512 that runs the lane templates (see
// TOBRIN_LANE_KERNEL).
#define TOBRIN_AVX512_KERNEL __attribute__((target("avx512f"), flatten))
#endif  // TOBRIN_AVX512_LANES
