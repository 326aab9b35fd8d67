/*
 * Computes a grid of levels in decibels, one column for each of several evenly spaced moments. For
 * each column a Hann-windowed stretch of samples goes into the input buffer, the shared FFTW plan
 * runs, and each bin is measured against a full-scale sine.
 */
#include "cli/spectrogram.h"

#include <fftw3.h>

#include <cmath>
#include <memory>

namespace tobrin::cli {
namespace {

struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
struct PlanDestroy {
  void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};

}  // namespace

std::vector<std::vector<float>> Spectrogram(const std::vector<float>& samples, std::size_t columns) {
  constexpr std::size_t n = kSpectrumSize;
  constexpr std::size_t bins = n / 2 + 1;
  std::unique_ptr<float, FftwFree> input(static_cast<float*>(fftwf_malloc(sizeof(float) * n)));
  std::unique_ptr<fftwf_complex, FftwFree> output(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins)));
  // The plan is bound to these two buffers, so all columns reuse them; declared last, it is
  // destroyed before they are freed.
  std::unique_ptr<fftwf_plan_s, PlanDestroy> plan(
      fftwf_plan_dft_r2c_1d(static_cast<int>(n), input.get(), output.get(), FFTW_ESTIMATE));

  std::vector<double> window(n);
  double windowSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    windowSum += window[i];
  }
  // A full-scale sine gives a peak magnitude of 32767 × windowSum / 2.
  const double reference = 32767.0 * windowSum / 2.0;

  std::vector<std::vector<float>> result(columns, std::vector<float>(bins));
  const double total = static_cast<double>(samples.size());
  for (std::size_t c = 0; c < columns; ++c) {
    // Each column looks at the middle of its share: 1000 samples in 4 columns give centres 125,
    // 375, 625 and 875.
    const double centre = (static_cast<double>(c) + 0.5) * total / static_cast<double>(columns);
    const auto first = static_cast<long long>(std::floor(centre)) - static_cast<long long>(n / 2);
    for (std::size_t i = 0; i < n; ++i) {
      const long long at = first + static_cast<long long>(i);
      // Positions before the start or past the end count as silence, so short and empty sounds
      // work too.
      const double value = at >= 0 && at < static_cast<long long>(samples.size()) ? samples[static_cast<std::size_t>(at)] : 0.0;
      input.get()[i] = static_cast<float>(value * window[i]);
    }
    fftwf_execute(plan.get());
    for (std::size_t b = 0; b < bins; ++b) {
      const double re = output.get()[b][0];
      const double im = output.get()[b][1];
      const double magnitude = std::sqrt(re * re + im * im) / reference;
      // The small addend keeps the logarithm finite: pure silence comes out at -240 dB.
      result[c][b] = static_cast<float>(20.0 * std::log10(magnitude + 1e-12));
    }
  }
  return result;
}

}  // namespace tobrin::cli
