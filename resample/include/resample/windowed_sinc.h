// The resampler's filter: a Kaiser-windowed sinc, laid out as one row of
// taps per output phase. Built from +, -, *, / and sqrt alone (no libm
// sine or Bessel function), so every platform gets the same coefficients
// and, with the fixed summation order of the dot products, the same sound.
#pragma once

#include <cstddef>

namespace tobrin::resample {

struct FilterShape {
  unsigned taps;   // per phase, a multiple of 8
  double cutoff;   // the -6 dB point, relative to the lower rate's Nyquist frequency
  double beta;     // the Kaiser window's shape
};

// sin(pi x), to within a few units in the last place, from IEEE operations only.
double SinePi(double x);

// The modified Bessel function I0(x) for 0 <= x <= 40, by its power series.
double BesselI0(double x);

// Fills `rows` (phases x shape.taps floats) with the filter: row p, tap k
// weighs window sample k for an output at p / phases of a sample past the
// window's centre tap taps/2 - 1, so that phase 0 of an output reproduces
// the sample at that tap. `scale` (at most 1) narrows the passband for
// ratios below 1, where the filter must stop below the output's Nyquist
// frequency. Each row sums to exactly 1 in double before rounding to float,
// so a constant passes at unit gain at every phase.
void FillPolyphaseRows(const FilterShape& shape, double scale, unsigned phases, float* rows);

}  // namespace tobrin::resample
