// Conversion of a host's float control value into a parameter value.
#pragma once

#include <cmath>
#include <cstdint>

#include "params/parameter_table.h"

namespace tobrin::lv2 {

// The value of parameter `parameter` that the control value `value` stands
// for: rounded to the nearest integer and clamped to the parameter's range;
// NaN gives the parameter's default. Real-time safe.
inline int32_t ControlToParameter(std::size_t parameter, float value) {
  const ParameterInfo& info = kParameters[parameter];
  if (std::isnan(value)) return info.defaultValue;
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (rounded <= static_cast<double>(info.minimum)) return info.minimum;
  if (rounded >= static_cast<double>(info.maximum)) return info.maximum;
  return static_cast<int32_t>(rounded);
}

// Clamps a stored or received integer to the parameter's range.
inline int32_t ClampToParameter(std::size_t parameter, int64_t value) {
  const ParameterInfo& info = kParameters[parameter];
  if (value < info.minimum) return info.minimum;
  if (value > info.maximum) return info.maximum;
  return static_cast<int32_t>(value);
}

}  // namespace tobrin::lv2
