// The two-lane WebAssembly SIMD128 lane type: two oscillators' fields, one
// per f64x2 lane, for the lane templates (lane_operations.h). Included by
// oscillator_lanes.h where TOBRIN_WASM_SIMD_LANES. Only exact IEEE
// operations (no relaxed SIMD, no fused multiply-add), so the lanes give the
// bits the SSE2 lanes and the portable path give.
#pragma once

#include "render_paths.h"

#if TOBRIN_WASM_SIMD_LANES
#include <wasm_simd128.h>

#include <cstdint>

#include "lane_operations.h"

namespace tobrin {

inline v128_t AsBits(const Double2& v) { return __builtin_bit_cast(v128_t, v); }
inline Double2 AsDoubles(const v128_t& v) { return __builtin_bit_cast(Double2, v); }

// Both lanes rounded to float, in the low two float lanes. The empty asm
// keeps the vector instruction: the compiler would otherwise merge the
// rounding with a following widening into one scalar step per lane.
inline v128_t DemoteToFloats(const Double2& v) {
  v128_t floats = wasm_f32x4_demote_f64x2_zero(AsBits(v));
  __asm__("" : "+r"(floats));
  return floats;
}

template <>
struct Lanes<Double2> {
  using Mask = Double2;  // all bits set in a lane where true
  using Tables = TablePair;
  using Stored = Double2;  // every lane float-exact
  using LaneTable = const InterpolationPair*;  // what the voice lanes read for each lane

  static void RoundToFloat(Double2& v) {
    v = AsDoubles(wasm_f64x2_promote_low_f32x4(DemoteToFloats(v)));
    __asm__("" : "+r"(v));
  }
  static void Greater(const Double2& a, const Double2& b, Mask& m) {
    m = AsDoubles(wasm_f64x2_gt(AsBits(a), AsBits(b)));
  }
  static void AtLeast(const Double2& a, double b, Mask& m) {
    m = AsDoubles(wasm_f64x2_ge(AsBits(a), wasm_f64x2_splat(b)));
  }
  static const Double2& Widen(const Double2& v) { return v; }
  static void Keep(const Double2& v, Double2& stored) {
    stored = v;
    RoundToFloat(stored);
  }
  static void ZeroWhere(const Mask& m, Double2& v) { v = AsDoubles(wasm_v128_andnot(AsBits(v), AsBits(m))); }
  // v with its bits exclusive-or `bits` (a sign flipped where bits is -0).
  static void XorBits(const Double2& bits, Double2& v) { v = AsDoubles(wasm_v128_xor(AsBits(v), AsBits(bits))); }
  // Bit k set where lane k is true.
  static int Bits(const Mask& m) { return static_cast<int>(wasm_i64x2_bitmask(AsBits(m))); }
  using Floats = v128_t;  // lanes 0 and 1
  static void ToFloats(const Double2& v, Floats& f) { f = DemoteToFloats(v); }
  static void FromFloats(const Floats& f, Double2& v) { v = AsDoubles(wasm_f64x2_promote_low_f32x4(f)); }
  static void AddFloats(const Floats& a, const Floats& b, Floats& sum) { sum = wasm_f32x4_add(a, b); }
  static int NegativeFloats(const Floats& f) {
    return static_cast<int>(wasm_i32x4_bitmask(wasm_f32x4_lt(f, wasm_f32x4_splat(0.0f)))) & 3;
  }
  // Each lane rounded to float into out[k][n].
  static void StoreEachAsFloat(const Double2& v, float* const* out, int32_t n) {
    const v128_t floats = DemoteToFloats(v);
    out[0][n] = wasm_f32x4_extract_lane(floats, 0);
    out[1][n] = wasm_f32x4_extract_lane(floats, 1);
  }

  // Floor, then 1.5 x 2^52 added: the sum holds the whole number in its low
  // bits, and taking the shift away again gives +0 for a floor of -0, as
  // the other paths do.
  static void FloorAndPair(const Tables& tables, const Double2& position, Double2& whole, Double2& level,
                           Double2& slope) {
    const Double2 shifted = AsDoubles(wasm_f64x2_floor(AsBits(position))) + kRoundingShift;
    whole = shifted - kRoundingShift;
    const v128_t wholeBits = AsBits(shifted);
    const uint32_t index0 = static_cast<uint32_t>(wasm_i32x4_extract_lane(wholeBits, 0)) & 2047u;
    const uint32_t index1 = static_cast<uint32_t>(wasm_i32x4_extract_lane(wholeBits, 2)) & 2047u;
    const v128_t pair0 = wasm_v128_load64_zero(tables.table0 + index0);
    const v128_t pairs = wasm_v128_load64_lane(tables.table1 + index1, pair0, 1);  // level0 slope0 level1 slope1
    const v128_t levelsFirst = wasm_i32x4_shuffle(pairs, pairs, 0, 2, 1, 3);      // level0 level1 slope0 slope1
    level = AsDoubles(wasm_f64x2_promote_low_f32x4(levelsFirst));
    slope = AsDoubles(wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(levelsFirst, levelsFirst, 2, 3, 0, 1)));
  }
  // Lane k in tables[k].
  static void FloorAndPair(const InterpolationPair* const* tables, const Double2& position, Double2& whole,
                           Double2& level, Double2& slope) {
    FloorAndPair(TablePair{tables[0], tables[1]}, position, whole, level, slope);
  }
};

inline Double2 LanesOf(double a, double b) { return AsDoubles(wasm_f64x2_make(a, b)); }
inline Double2 Splat(double a) { return AsDoubles(wasm_f64x2_splat(a)); }
inline double Low(const Double2& v) { return v[0]; }
inline double High(const Double2& v) { return v[1]; }
// Both lanes rounded to float, into out[0] and out[1].
inline void StoreTwoFloats(float* out, const Double2& v) {
  wasm_v128_store64_lane(out, DemoteToFloats(v), 0);
}

}  // namespace tobrin

#endif  // TOBRIN_WASM_SIMD_LANES
