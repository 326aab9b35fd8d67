#include "resample/machine_clock.h"

#include <cmath>

#include "params/machine_rate.h"

namespace tobrin::resample {
namespace {

constexpr int64_t kMachine = kMachineRate;
// Integer rates up to here keep remainder × rate within 64 bits by far.
constexpr double kLargestIntegerRate = 1e9;

// floor(value × numerator / denominator) for value >= 0 without overflow:
// the quotient and the remainder by the denominator are scaled apart.
int64_t ScaleDown(int64_t value, int64_t numerator, int64_t denominator) {
  return value / denominator * numerator + value % denominator * numerator / denominator;
}

// ceil(value × numerator / denominator) for value >= 0, likewise.
int64_t ScaleUp(int64_t value, int64_t numerator, int64_t denominator) {
  const int64_t remainder = value % denominator * numerator;
  return value / denominator * numerator + (remainder + denominator - 1) / denominator;
}

}  // namespace

MachineClock::MachineClock(double hostRate)
    : hostRate_(hostRate),
      integerRate_(hostRate >= 1.0 && hostRate <= kLargestIntegerRate && std::nearbyint(hostRate) == hostRate
                       ? static_cast<int64_t>(hostRate)
                       : 0) {}

int64_t MachineClock::MachineSampleAt(int64_t frame) const {
  if (integerRate_ != 0) return ScaleDown(frame, kMachine, integerRate_);
  // frame × 44100 is exact below 2^53 and the division rounds correctly,
  // so a frame whose exact quotient is a whole machine sample maps to it.
  return static_cast<int64_t>(std::floor(static_cast<double>(frame) * static_cast<double>(kMachine) / hostRate_));
}

int64_t MachineClock::FramesBefore(int64_t samples) const {
  if (integerRate_ != 0) return ScaleUp(samples, integerRate_, kMachine);
  return static_cast<int64_t>(std::ceil(static_cast<double>(samples) * hostRate_ / static_cast<double>(kMachine)));
}

}  // namespace tobrin::resample
