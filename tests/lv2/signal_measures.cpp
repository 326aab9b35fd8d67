/*
 * Measures pitch and length by scanning the samples directly, without a transform.
 */
#include "tests/lv2/signal_measures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tobrin::lv2_test {

double MeasureFrequency(const std::vector<float>& samples, double rate, double from, double to) {
  const auto begin = static_cast<std::size_t>(from * rate);
  const auto end = std::min(samples.size(), static_cast<std::size_t>(to * rate));
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      // Samples of -0.25 and 0.75 give 0.25, a crossing a quarter of the way between them.
      const double fraction = samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
      const double at = static_cast<double>(i - 1) + fraction;
      if (first < 0.0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // Crossings enclose one period fewer than their number: three spread over 200 samples at 44100
  // Hz give 441 Hz.
  return (crossings - 1) / ((last - first) / rate);
}

double SoundingSeconds(const std::vector<float>& samples, double rate, float threshold) {
  for (std::size_t i = samples.size(); i > 0; --i) {
    if (std::fabs(samples[i - 1]) > threshold) return static_cast<double>(i) / rate;
  }
  return 0.0;
}

}  // namespace tobrin::lv2_test
