// The arithmetic of the render loop is written once, as templates over a
// lane type V: double for one oscillator (the portable path), or a vector of
// doubles holding one oscillator per lane (the SSE2 and AVX2 paths). Every
// lane holds the double value of a float field, or a constant widened once,
// and does exactly the operations the scalar form does.
//
// Lanes<V> holds the few operations whose spelling differs between lane
// types; each lane type's header specialises it. The vector lane types of
// RenderVoices also give Floats, their lanes as floats, with ToFloats,
// FromFloats, AddFloats (the float sum, lane by lane) and NegativeFloats
// (bit k set where lane k is below zero), for FloatSweep and
// StepFadeInFloats. The templates themselves
// are built for the baseline processor and take on the instruction set of
// the render loop they are inlined into (TOBRIN_LANE_KERNEL,
// TOBRIN_AVX2_KERNEL); values of a vector type go by reference, since an
// AVX2 vector passed by value would need the AVX2 calling convention.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/wavetable_bank.h"

namespace tobrin {

template <class V>
struct Lanes;

// A render loop that runs the lane templates: every call inside it is
// inlined into it.
#define TOBRIN_LANE_KERNEL __attribute__((flatten))

// One oscillator as a lane type of its own.
template <>
struct Lanes<double> {
#if defined(__i386__) || defined(__wasm__)
  // floor(x) without a conversion to a 64-bit integer: 32-bit x86 has none
  // in SSE2 (the compiler would use x87), and WebAssembly's checks its
  // range on every call. WebAssembly has a floor instruction; on 32-bit x86
  // adding and taking away 2^52 rounds a double below 2^52 in magnitude to
  // a whole number, with additions only.
  static double FloorWithoutIntegers(double x) {
#if defined(__wasm__)
    return __builtin_floor(x);
#else
    constexpr double kTwo52 = 4503599627370496.0;
    const double magnitude = x < 0.0 ? -x : x;
    if (!(magnitude < kTwo52)) return x;  // already whole
    const double shifted = magnitude + kTwo52;  // rounded to a whole number here
    double rounded = shifted - kTwo52;
    if (x < 0.0) rounded = -rounded;
    return rounded > x ? rounded - 1.0 : rounded;
#endif
  }
#endif

  using Mask = bool;
  using Tables = const InterpolationPair*;
  // A float field carried from sample to sample: the float itself, so that
  // the compiler sees every value fits a float.
  using Stored = float;

  // The value the lane holds once stored in a float field.
  static void RoundToFloat(double& v) { v = static_cast<double>(static_cast<float>(v)); }
  static double Widen(const float& v) { return static_cast<double>(v); }
  static void Keep(const double& v, float& stored) { stored = static_cast<float>(v); }
  static void Greater(const double& a, const double& b, Mask& m) { m = a > b; }
  static void AtLeast(const double& a, double b, Mask& m) { m = a >= b; }
  static void ZeroWhere(Mask m, double& v) { v = m ? 0.0 : v; }

  // floor(position) as a double, and the interpolation pair at that entry
  // (modulo 2048) of `table`: InterpolationPair's, or WidePair's (one load
  // each, no widening; wide_pairs.h). Truncation, one less for a negative
  // non-integer; exact since |position| stays far below 2^53 (see
  // TableLevel).
  template <class Pair>
  static void FloorAndPair(const Pair* table, const double& position, double& whole, double& level, double& slope) {
#if defined(__i386__) || defined(__wasm__)
    // The floor plus 1.5 x 2^52 holds the entry in its low bits (as two's
    // complement for negative positions), and taking it away again gives
    // the floor, +0 for -0 as the conversion path gives.
    constexpr double kShift = 6755399441055744.0;
    const double shifted = FloorWithoutIntegers(position) + kShift;
    whole = shifted - kShift;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const auto index = static_cast<uint32_t>(bits);
#else
    int64_t entry = static_cast<int64_t>(position);
    if (static_cast<double>(entry) > position) --entry;
    whole = static_cast<double>(entry);
    const auto index = static_cast<uint32_t>(entry);
#endif
    const Pair& pair = table[index & 2047u];
    level = static_cast<double>(pair.level);
    slope = static_cast<double>(pair.slope);
  }
};

}  // namespace tobrin
