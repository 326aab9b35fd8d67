// The engine's own arcsine against MPFR: rounded to float, it must give the
// correctly rounded arcsine, over ten million arguments (uniform, spread
// over magnitudes, of the product form a note start computes, and next to
// points halfway between two floats) and at the edges of its domain.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/arcsine.h"
#include "tests/platform_maths/mpfr_arcsine.h"

namespace tobrin::maths_test {
namespace {

constexpr std::size_t kArgumentsPerKind = 3'400'000;

double WithRandomSign(std::mt19937_64& random, double x) { return (random() & 1) != 0 ? -x : x; }

// Uniform in [-1, 1], and spread evenly over the binary magnitudes 2^-60 to 1.
std::vector<double> SpreadArguments(std::mt19937_64& random) {
  std::vector<double> arguments;
  arguments.reserve(kArgumentsPerKind);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-59, 0);
  for (std::size_t i = 0; i < kArgumentsPerKind / 2; ++i) arguments.push_back(unit(random));
  while (arguments.size() < kArgumentsPerKind)
    arguments.push_back(WithRandomSign(random, std::ldexp(mantissa(random), exponent(random))));
  return arguments;
}

// lastOutput x amplitude x 2^-15, the arcsine's argument at a note start:
// a 16-bit-scale float times a gain of 0.01 to 1.9921875, within [-1, 1].
std::vector<double> NoteStartArguments(std::mt19937_64& random) {
  std::vector<double> arguments;
  arguments.reserve(kArgumentsPerKind);
  std::uniform_real_distribution<float> output(-65534.0f, 65534.0f);
  std::uniform_real_distribution<float> gain(0.01f, 1.9921875f);
  while (arguments.size() < kArgumentsPerKind) {
    const double x = static_cast<double>(output(random)) * static_cast<double>(gain(random)) / 32768.0;
    if (x >= -1.0 && x <= 1.0) arguments.push_back(x);
  }
  return arguments;
}

// For random floats y in (2^-30, pi/2), the doubles nearest to sin(m), m
// halfway between y and the next float, and their two double neighbours:
// arguments whose arcsine lies next to a float rounding boundary.
std::vector<double> BoundaryArguments(std::mt19937_64& random) {
  std::vector<double> arguments;
  arguments.reserve(kArgumentsPerKind);
  const uint32_t low = std::bit_cast<uint32_t>(0x1p-30f);
  const uint32_t high = std::bit_cast<uint32_t>(1.5707963f) - 1;
  std::uniform_int_distribution<uint32_t> bits(low, high);
  while (arguments.size() + 3 <= kArgumentsPerKind) {
    const uint32_t y = bits(random);
    const double halfway =
        (static_cast<double>(std::bit_cast<float>(y)) + static_cast<double>(std::bit_cast<float>(y + 1))) * 0.5;
    const double x = CorrectlyRoundedSine(halfway);
    const uint64_t xBits = std::bit_cast<uint64_t>(x);
    const bool negative = (random() & 1) != 0;
    for (uint64_t b : {xBits - 1, xBits, xBits + 1}) {
      const double candidate = std::bit_cast<double>(b);
      if (candidate <= 1.0) arguments.push_back(negative ? -candidate : candidate);
    }
  }
  return arguments;
}

TEST(Arcsine, RoundsToTheCorrectlyRoundedFloatOverTenMillionArguments) {
  std::mt19937_64 random(20261224);
  std::vector<double> arguments = SpreadArguments(random);
  const std::vector<double> noteStarts = NoteStartArguments(random);
  const std::vector<double> boundaries = BoundaryArguments(random);
  arguments.insert(arguments.end(), noteStarts.begin(), noteStarts.end());
  arguments.insert(arguments.end(), boundaries.begin(), boundaries.end());
  ASSERT_GE(arguments.size(), 10'000'000u);
  ASSERT_GE(boundaries.size() * 3, arguments.size() - 3);
  std::string report;
  EXPECT_EQ(CountArcsineMismatches(arguments, report), 0u) << report;
}

TEST(Arcsine, EdgesOfTheDomain) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double below1 = std::nextafter(1.0, 0.0);
  const double beyondHalf = std::nextafter(0.5, 1.0);
  const std::vector<double> edges = {0.0,    -0.0,        1.0,     -1.0,   0.5,     -0.5,         beyondHalf,
                                     below1, -below1,     tiny,    -tiny,  0x1p-150, 0x1.8p-150,  0x1p-126,
                                     0x1p-60, 0x1.fffffep-1, 0.25, 0x1p-1000};
  std::string report;
  EXPECT_EQ(CountArcsineMismatches(edges, report), 0u) << report;
  EXPECT_TRUE(std::signbit(EngineArcsine(-0.0)));
  EXPECT_FALSE(std::signbit(EngineArcsine(0.0)));
  EXPECT_EQ(static_cast<float>(EngineArcsine(1.0)), 1.5707964f);
  EXPECT_EQ(static_cast<float>(EngineArcsine(0.25)), 0.25268024f);
}

TEST(Arcsine, OutsideTheDomainIsNotANumber) {
  for (double x : {std::nextafter(1.0, 2.0), -std::nextafter(1.0, 2.0), 2.0, -1e300,
                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_TRUE(std::isnan(EngineArcsine(x))) << x;
}

}  // namespace
}  // namespace tobrin::maths_test
