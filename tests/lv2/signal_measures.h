// Measures of rendered sound for the rate tests: pitch from zero crossings
// and length to the last loud sample.
#pragma once

#include <vector>

namespace tobrin::lv2_test {

// Mean frequency in Hz of `samples` between seconds `from` and `to` at
// `rate`, from the upward zero crossings (linearly interpolated); 0 with
// fewer than two.
double MeasureFrequency(const std::vector<float>& samples, double rate, double from, double to);

// Seconds from the start of `samples` to the end of the last sample louder
// than `threshold`.
double SoundingSeconds(const std::vector<float>& samples, double rate, float threshold);

}  // namespace tobrin::lv2_test
