// A pad's note as it sounds in the kit: the module's samples times the
// pad's gain, rounded to float as the kit player does, and the halvings a
// sample file takes to keep it within full scale.
#pragma once

#include <cstddef>

namespace tobrin::cli {

// Replaces samples[0..count) (16-bit scale) by their sound at `gain`,
// float(double(x) * gain), and returns the largest magnitude among the
// results; NaN is passed over, as std::max(peak, NaN) keeps peak.
float ApplyPadGain(float* samples, std::size_t count, double gain);

// The fewest halvings k that bring `peak` (16-bit scale) to full scale or
// below: peak <= 32768 × 2^k.
int HalvingsFor(double peak);

}  // namespace tobrin::cli
