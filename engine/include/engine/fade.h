// The fade mappings shared by parameter application and the render loop.
#pragma once

#include <cstdint>

#include "engine/generated/parameter_curves.h"

namespace tobrin {

// The envelope curve 1/(x - 1) + 1/(x + 1), for x strictly inside (-1, 1):
// finite, odd and strictly decreasing. Evaluated as the sum of the quotients.
inline double fadeShape(double x) { return 1.0 / (x - 1.0) + 1.0 / (x + 1.0); }

// Maps a fade byte 0..254 (taken modulo 256) to a point in [-0.95, 0.95]:
// -(0.95^(v+1)) below 127, 0 for 127 and 128, 0.95^(255-v) above, the double
// 0.95 raised to the integer power in double and rounded to float.
// Precomputed (tools/engine_tables), so no platform pow decides the bits.
inline float fadePoint(uint32_t v) { return generated::kFadePoints[static_cast<uint8_t>(v)]; }

}  // namespace tobrin
