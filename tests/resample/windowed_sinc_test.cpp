// The filter's own sine and Bessel function against the standard library's,
// and the rows they build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "resample/windowed_sinc.h"

namespace tobrin::resample {
namespace {

TEST(SinePi, MatchesTheLibrarySineAcrossManyPeriods) {
  // pi x in long double, so that the reference's own rounding of the
  // argument stays far below the tolerance.
  constexpr long double kPi = 3.141592653589793238462643383279502884L;
  for (double x = -40.0; x <= 40.0; x += 0.0137) {
    EXPECT_NEAR(SinePi(x), static_cast<double>(std::sin(kPi * static_cast<long double>(x))), 1e-15) << x;
  }
  // Exact zeros at whole numbers, the right signs at half numbers.
  for (const auto& [x, expected] : std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {-3, 0}, {0.5, 1}, {1.5, -1}, {-0.5, -1}, {2.5, 1}}) {
    if (expected == 0.0) {
      EXPECT_EQ(SinePi(x), 0.0) << x;
    } else {
      EXPECT_NEAR(SinePi(x), expected, 1e-15) << x;
    }
  }
}

TEST(BesselI0, MatchesTheLibraryFunction) {
  for (double x = 0.0; x <= 40.0; x += 0.173) {
    const double expected = std::cyl_bessel_i(0.0, x);
    EXPECT_NEAR(BesselI0(x) / expected, 1.0, 1e-14) << x;
  }
}

TEST(PolyphaseRows, EachRowPassesAConstantAndTheRowsMirrorEachOther) {
  struct Case {
    unsigned phases;
    double scale;
    FilterShape shape;
  };
  for (const Case& c : {Case{160, 1.0, {32, 0.98, 9.5}}, Case{320, 1.0, {40, 1.0, 10.0}}, Case{7, 0.5, {64, 0.98, 9.5}}}) {
    SCOPED_TRACE(c.phases);
    const unsigned taps = c.shape.taps;
    std::vector<float> rows(static_cast<std::size_t>(c.phases) * taps);
    FillPolyphaseRows(c.shape, c.scale, c.phases, rows.data());
    for (unsigned p = 0; p < c.phases; ++p) {
      double sum = 0.0;
      for (unsigned k = 0; k < taps; ++k) sum += rows[p * taps + k];
      EXPECT_NEAR(sum, 1.0, 1e-6);
      // The filter is symmetric about its centre: phase p, read backwards,
      // is phase phases - p one tap along.
      if (p == 0) continue;
      const unsigned mirror = c.phases - p;
      for (unsigned k = 0; k < taps; ++k) EXPECT_NEAR(rows[p * taps + k], rows[mirror * taps + (taps - 1 - k)], 1e-7);
    }
    // Phase 0 peaks on the centre tap.
    unsigned peak = 0;
    for (unsigned k = 1; k < taps; ++k)
      if (rows[k] > rows[peak]) peak = k;
    EXPECT_EQ(peak, taps / 2 - 1);
  }
}

}  // namespace
}  // namespace tobrin::resample
