// The fade mappings shared by parameter application and the render loop.
#pragma once

#include <cmath>
#include <cstdint>

namespace tobrin {

// The envelope curve 1/(x - 1) + 1/(x + 1), for x strictly inside (-1, 1):
// finite, odd and strictly decreasing. Evaluated as the sum of the quotients.
inline double fadeShape(double x) { return 1.0 / (x - 1.0) + 1.0 / (x + 1.0); }

// Maps a fade byte 0..254 to a point in [-0.95, 0.95]: -(0.95^(v+1)) below
// 127, 0 for 127 and 128, 0.95^(255-v) above. 0.95 is the double constant and
// the power is taken with an integer exponent, then rounded to float.
inline float fadePoint(uint32_t v) {
  if (v >= 129) return static_cast<float>(std::pow(0.95, static_cast<double>(255 - v)));
  if (v >= 127) return 0.0f;
  return static_cast<float>(-std::pow(0.95, static_cast<double>(v + 1)));
}

}  // namespace tobrin
