// The power spectrum of a stretch of samples, for measuring tones, images
// and aliases: FFTW under a Kaiser window (beta 20, sidelobes more than
// 180 dB down), so a loud tone's leakage stays far below what is measured.
#pragma once

#include <cstddef>
#include <vector>

namespace tobrin::lv2_test {

class Spectrum {
 public:
  // The spectrum of `samples[start, start + count)` at `rate` Hz.
  Spectrum(const std::vector<float>& samples, std::size_t start, std::size_t count, double rate);

  // The mean power of what lies within the window's main lobe around `hz`:
  // A^2 / 2 for a sine of amplitude A, wherever it falls between bins.
  double LobePower(double hz) const;
  // Hz between two bins.
  double BinWidth() const { return rate_ / static_cast<double>(count_); }

 private:
  std::size_t count_;
  double rate_;
  std::vector<double> power_;  // per bin, 0 .. count / 2
};

// Where a component at `hz` lands in a signal sampled at `rate`: folded
// into 0 .. rate / 2.
double FoldedFrequency(double hz, double rate);

}  // namespace tobrin::lv2_test
