#include "tests/lv2/spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <stdexcept>

namespace tobrin::lv2_test {

namespace {

constexpr double kKaiserBeta = 20.0;
// The main lobe of the Kaiser window at beta 20 reaches about 6.5 bins
// either side of the tone.
constexpr long kLobeBins = 10;

// The modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 200 && term > 1e-20 * sum; ++k) {
    const double factor = x / (2.0 * k);
    term *= factor * factor;
    sum += term;
  }
  return sum;
}

}  // namespace

Spectrum::Spectrum(const std::vector<float>& samples, std::size_t start, std::size_t count, double rate)
    : count_(count), rate_(rate), power_(count / 2 + 1) {
  if (start + count > samples.size()) throw std::out_of_range("spectrum beyond the samples");
  std::vector<double> windowed(count);
  double windowEnergy = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = 2.0 * static_cast<double>(i) / static_cast<double>(count - 1) - 1.0;
    const double w = BesselI0(kKaiserBeta * std::sqrt(std::fmax(0.0, 1.0 - x * x))) / BesselI0(kKaiserBeta);
    windowed[i] = w * static_cast<double>(samples[start + i]);
    windowEnergy += w * w;
  }
  auto* bins = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * power_.size()));
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(count), windowed.data(), bins, FFTW_ESTIMATE);
  fftw_execute(plan);
  // Parseval: a one-sided lobe's |X|^2 summed is A^2 / 4 x count x windowEnergy.
  const double scale = 2.0 / (static_cast<double>(count) * windowEnergy);
  for (std::size_t k = 0; k < power_.size(); ++k) power_[k] = (bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]) * scale;
  fftw_destroy_plan(plan);
  fftw_free(bins);
}

double Spectrum::LobePower(double hz) const {
  const long centre = std::lround(hz / BinWidth());
  double sum = 0.0;
  for (long k = centre - kLobeBins; k <= centre + kLobeBins; ++k) {
    if (k >= 0 && k < static_cast<long>(power_.size())) sum += power_[static_cast<std::size_t>(k)];
  }
  return sum;
}

double FoldedFrequency(double hz, double rate) {
  double folded = std::fmod(hz, rate);
  if (folded < 0.0) folded += rate;
  return folded > rate / 2.0 ? rate - folded : folded;
}

}  // namespace tobrin::lv2_test
