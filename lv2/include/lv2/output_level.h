// The output level control: its port, its range in dB, and the smoothed gain
// that applies it to the output.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lv2/port_value.h"

namespace tobrin::lv2 {

inline constexpr const char* kLevelSymbol = "level";
inline constexpr const char* kLevelLabel = "Output level";
inline constexpr float kLevelMinimumDb = -60.0f;
inline constexpr float kLevelMaximumDb = 6.0f;
inline constexpr float kLevelDefaultDb = 0.0f;

// `value` (dB) within the level's range, as PortValue maps it.
// Real-time safe.
inline float ClampLevel(float value) { return PortValue(value, kLevelMinimumDb, kLevelMaximumDb, kLevelDefaultDb); }

// The gain for `levelDb`: 10^(dB/20), exactly 1 at 0 dB.
inline float LevelGain(float levelDb) {
  return static_cast<float>(std::pow(10.0, static_cast<double>(levelDb) / 20.0));
}

// Moves the gain to a new level in a straight line over a fixed time, so
// that turning the control does not click. At gain 1 the output is left
// untouched, bit for bit.
class OutputLevel {
 public:
  // The ramp lasts 20 ms at `hostRate` (Hz).
  explicit OutputLevel(double hostRate)
      : rampFrames_(static_cast<uint32_t>(std::max(1.0, std::round(0.02 * hostRate)))) {}

  // Aims at `levelDb`; a new aim starts a ramp from the present gain, or,
  // with `immediately`, jumps to it. Real-time safe.
  void SetLevel(float levelDb, bool immediately);

  // Multiplies `count` samples of `out` by the gain, ramping. Real-time safe.
  void Apply(float* out, uint32_t count);

 private:
  uint32_t rampFrames_;
  float levelDb_ = kLevelDefaultDb;
  float target_ = 1.0f;
  float gain_ = 1.0f;
  float step_ = 0.0f;       // gain per frame of the ramp, towards the target
  uint32_t remaining_ = 0;  // frames left in the ramp
};

}  // namespace tobrin::lv2
