/*
 * Builds the coefficient table of a polyphase resampler: one row of Kaiser-windowed sinc taps for
 * each fractional position of an output between two inputs. FillPolyphaseRows takes the sinc from
 * SinePi and the window from BesselI0, works in double, and divides each row by its own sum before
 * narrowing to float, so a constant input keeps its level at each phase.
 */
#include "resample/windowed_sinc.h"

#include <cmath>
#include <vector>

namespace tobrin::resample {
namespace {

constexpr double kPi = 3.141592653589793238462643383279502884;

}  // namespace

double SinePi(double x) {
  // Exact reduction to [-1/2, 1/2]: x - nearest is exact in double.
  const double nearest = std::nearbyint(x);
  const double r = x - nearest;
  const double y = kPi * r;
  const double y2 = y * y;
  // Taylor series to y^27: below 1e-17 relative for |y| <= pi/2.
  double term = y;
  double sum = y;
  for (int k = 1; k <= 13; ++k) {
    term = -term * y2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  const bool odd = std::fmod(nearest, 2.0) != 0.0;
  return odd ? -sum : sum;
}

double BesselI0(double x) {
  const double half = x / 2.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 200; ++k) {
    // term is (x/2)^k / k!, and its square is the k-th term of the series for I0.
    term *= half / static_cast<double>(k);
    const double square = term * term;
    sum += square;
    if (square < sum * 1e-18) break;
  }
  return sum;
}

// rows must have room for phases * taps floats.
void FillPolyphaseRows(const FilterShape& shape, double scale, unsigned phases, float* rows) {
  const unsigned taps = shape.taps;
  const double half = static_cast<double>(taps) / 2.0;
  const double cutoff = shape.cutoff * scale;
  const double windowNorm = BesselI0(shape.beta);
  std::vector<double> row(taps);
  for (unsigned p = 0; p < phases; ++p) {
    const double offset = static_cast<double>(p) / static_cast<double>(phases);
    double sum = 0.0;
    for (unsigned k = 0; k < taps; ++k) {
      // Distance from the output's time, in input samples: within (-half, half].
      const double x = static_cast<double>(k) - (half - 1.0) - offset;
      const double u = cutoff * x;
      const double sinc = u == 0.0 ? 1.0 : SinePi(u) / (kPi * u);
      const double edge = x / half;
      const double inside = 1.0 - edge * edge;
      // With 8 taps, phase 0 and k = 7, x is 4 = half and inside is 0. I0(0) is 1, hence 1 /
      // windowNorm, and sqrt is spared a value rounded below 0.
      const double window = inside <= 0.0 ? 1.0 / windowNorm : BesselI0(shape.beta * std::sqrt(inside)) / windowNorm;
      row[k] = sinc * window;
      sum += row[k];
    }
    for (unsigned k = 0; k < taps; ++k) rows[static_cast<std::size_t>(p) * taps + k] = static_cast<float>(row[k] / sum);
  }
}

}  // namespace tobrin::resample
