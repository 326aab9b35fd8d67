// Conversion of a host's float control value into a parameter value.
#pragma once

#include <cmath>
#include <cstdint>

#include "lv2/port_value.h"
#include "params/parameter_table.h"

namespace tobrin::lv2 {

// The value of parameter `parameter` that the control value `value` stands
// for: within the parameter's range as PortValue maps it (NaN gives the
// default), rounded to the nearest integer. Real-time safe.
inline int32_t ControlToParameter(std::size_t parameter, float value) {
  const ParameterInfo& info = kParameters[parameter];
  const float inRange = PortValue(value, static_cast<float>(info.minimum), static_cast<float>(info.maximum),
                                  static_cast<float>(info.defaultValue));
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(inRange)));
}

// Clamps a stored or received integer to the parameter's range.
inline int32_t ClampToParameter(std::size_t parameter, int64_t value) {
  const ParameterInfo& info = kParameters[parameter];
  if (value < info.minimum) return info.minimum;
  if (value > info.maximum) return info.maximum;
  return static_cast<int32_t>(value);
}

}  // namespace tobrin::lv2
