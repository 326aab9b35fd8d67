// The fade mappings shared by parameter application, the render loop and
// the value texts.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/generated/parameter_curves.h"

namespace tobrin {

// The envelope curve 1/(x - 1) + 1/(x + 1), for x strictly inside (-1, 1):
// finite, odd and strictly decreasing. Evaluated as the sum of the quotients,
// for each lane of x: a double, or a vector of doubles (the render loop's
// lanes; by reference, so that it also compiles into AVX2 code). A lone
// double takes both quotients in one two-lane division: the same two IEEE
// divisions and the same sum, in half the time. Not in WebAssembly, where V8
// builds the two-lane operands anew at each use, which costs more than the
// second division.
template <class X>
inline void FadeShapeLanes(const X& x, X& shape) {
#if !defined(__wasm__)
  if constexpr (std::is_same_v<X, double>) {
    using Pair = double __attribute__((vector_size(16)));
    const Pair quotients = Pair{1.0, 1.0} / Pair{x - 1.0, x + 1.0};
    shape = quotients[0] + quotients[1];
    return;
  }
#endif
  shape = 1.0 / (x - 1.0) + 1.0 / (x + 1.0);
}

inline double fadeShape(double x) {
  double shape;
  FadeShapeLanes(x, shape);
  return shape;
}

// Maps a fade byte 0..254 (taken modulo 256) to a point in [-0.95, 0.95]:
// -(0.95^(v+1)) below 127, 0 for 127 and 128, 0.95^(255-v) above, the double
// 0.95 raised to the integer power in double and rounded to float.
// Precomputed (tools/engine_tables), so no platform pow decides the bits.
inline float fadePoint(uint32_t v) { return generated::kFadePoints[static_cast<uint8_t>(v)]; }

// The fade length in samples at 44100 Hz for a fade-length byte v (taken
// modulo 256): ((v + 2) x float(1/129))^3 x 10 x 44100, the power and the
// products in double, rounded to float once; precomputed like the points.
// 127 gives 441000 (10 s).
inline float fadeLengthSamples(uint32_t v) { return generated::kFadeLengths[static_cast<uint8_t>(v)]; }

}  // namespace tobrin
