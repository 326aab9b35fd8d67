#include "cli/pad_level.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tobrin::cli {

float ApplyPadGain(float* samples, std::size_t count, double gain) {
  // Two plain loops the compiler turns into vector code: the gain, then the
  // peak over the magnitudes' bits (for non-negative floats the order of
  // their bits is the order of their values; NaN's bits lie above
  // infinity's and are passed over).
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(static_cast<double>(samples[i]) * gain);
  constexpr int32_t kInfinityBits = 0x7F800000;
  int32_t peakBits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    int32_t bits = 0;
    std::memcpy(&bits, &samples[i], sizeof bits);
    bits &= 0x7FFFFFFF;
    bits = bits > kInfinityBits ? 0 : bits;
    peakBits = bits > peakBits ? bits : peakBits;
  }
  float peak = 0;
  std::memcpy(&peak, &peakBits, sizeof peak);
  return peak;
}

int HalvingsFor(double peak) {
  int halvings = 0;
  while (peak > 32768.0 * std::ldexp(1.0, halvings)) ++halvings;
  return halvings;
}

}  // namespace tobrin::cli
