// What a host's value on a control input port stands for, the same rule on
// every port of both instruments: a value out of the port's range, an
// infinity included, gives the nearer end; NaN gives the port's default.
#pragma once

#include <cmath>

namespace tobrin::lv2 {

// `value` within [minimum, maximum]; NaN gives `fallback`. Real-time safe.
inline float PortValue(float value, float minimum, float maximum, float fallback) {
  if (std::isnan(value)) return fallback;
  return std::fmin(std::fmax(value, minimum), maximum);
}

}  // namespace tobrin::lv2
