// The engine's own arcsine against MPFR: it must return asin(x) rounded to
// the nearest double, so that a stored phase is that double rounded to
// float, over ten million arguments (in the release build): uniform, spread
// over magnitudes, of the product form a note start computes, and, a third
// of them, on points halfway between two floats and next to them. Its two
// stages are checked on their own too, and the edges of its domain.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/arcsine.h"
#include "engine/arcsine_stages.h"
#include "tests/platform_maths/mpfr_arcsine.h"

namespace tobrin::maths_test {
namespace {

// MPFR's arcsine costs some 5 microseconds, so ten million arguments take
// half a minute of processor time in any build. The release build checks
// them all (make test and CI run it); the other builds a fifth, of the
// same kinds in the same shares.
#if defined(TOBRIN_ARCSINE_FULL_COUNT)
constexpr std::size_t kArgumentsPerKind = 3'400'000;
#else
constexpr std::size_t kArgumentsPerKind = 680'000;
#endif
constexpr std::size_t kArgumentCount = 3 * kArgumentsPerKind - 3;

double WithRandomSign(std::mt19937_64& random, double x) { return (random() & 1) != 0 ? -x : x; }

// Whether x lies exactly halfway between two floats.
bool IsFloatTie(double x) {
  const float nearest = static_cast<float>(x);
  if (static_cast<double>(nearest) == x) return false;
  const float other = std::nextafter(nearest, static_cast<double>(nearest) < x ? INFINITY : -INFINITY);
  return (static_cast<double>(nearest) + static_cast<double>(other)) * 0.5 == x;
}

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

// Triggers with few significant bits, whose gains make products with few
// bits too.
constexpr std::array<uint32_t, 24> kFewBitTriggers = {3,  5,  6,  7,  9,  10,  12,  17,  18,  20,  24,  33,
                                                      34, 36, 40, 48, 65, 66, 80, 96, 129, 136, 160, 192};

// A note start's gain: Trigger x level x 1/128, the level being Amp1 x
// (1/254 in float), both rounded to float as stored. Amp1 254 (level 1) and
// 127 (level 0.5) give gains with the trigger's few bits.
float NoteGain(std::mt19937_64& random) {
  const uint32_t trigger = (random() & 3) != 0 ? kFewBitTriggers[random() % kFewBitTriggers.size()]
                                               : static_cast<uint32_t>(1 + random() % 255);
  const uint32_t choice = static_cast<uint32_t>(random() % 8);
  const uint32_t amp = choice < 4 ? 254 : (choice < 6 ? 127 : static_cast<uint32_t>(1 + random() % 254));
  const float level = static_cast<float>(amp * static_cast<double>(0.003937008f));
  return static_cast<float>(trigger * static_cast<double>(level) / 128.0);
}

// A random float with 24 random bits between 2^low and 2^high, either sign.
float RandomFloat(std::mt19937_64& random, int low, int high) {
  const auto mantissa = static_cast<double>((random() & 0x7FFFFF) | 0x800000);
  const int exponent = low + static_cast<int>(random() % static_cast<uint64_t>(high - low));
  return static_cast<float>(WithRandomSign(random, std::ldexp(mantissa, exponent - 23)));
}

// lastOutput x gain x 2^-15, the arcsine's argument at a note start: a
// 16-bit-scale float of any size times a gain, within [-1, 1].
std::vector<double> NoteStartArguments(std::mt19937_64& random) {
  std::vector<double> arguments;
  arguments.reserve(kArgumentsPerKind);
  while (arguments.size() < kArgumentsPerKind) {
    const float lastOutput = RandomFloat(random, -40, 16);
    const double x = static_cast<double>(lastOutput) * static_cast<double>(NoteGain(random)) / 32768.0;
    if (x >= -1.0 && x <= 1.0) arguments.push_back(x);
  }
  return arguments;
}

// Arguments whose arcsine, as the nearest double, lies on a point halfway
// between two floats or next to one, half of each kind:
// - note-start products that are themselves float ties, and their two
//   double neighbours: below 2^-26 the nearest double of asin(x) is x, so a
//   tie rounds to even although the exact arcsine lies beyond it;
// - for random floats y in (2^-30, pi/2), the doubles nearest to sin(m), m
//   halfway between y and the next float, and their two double neighbours.
std::vector<double> BoundaryArguments(std::mt19937_64& random) {
  std::vector<double> arguments;
  arguments.reserve(kArgumentsPerKind);
  while (arguments.size() + 3 <= kArgumentsPerKind / 2) {
    const float lastOutput = RandomFloat(random, -36, -2);
    const double x = static_cast<double>(lastOutput) * static_cast<double>(NoteGain(random)) / 32768.0;
    if (!IsFloatTie(x)) continue;
    for (double candidate : {std::nextafter(x, -1.0), x, std::nextafter(x, 1.0)}) arguments.push_back(candidate);
  }
  const uint32_t low = std::bit_cast<uint32_t>(0x1p-30f);
  const uint32_t high = std::bit_cast<uint32_t>(1.5707963f) - 1;
  std::uniform_int_distribution<uint32_t> bits(low, high);
  std::vector<double> halfways((kArgumentsPerKind - arguments.size()) / 3);
  for (double& halfway : halfways) {
    const uint32_t y = bits(random);
    halfway = (static_cast<double>(std::bit_cast<float>(y)) + static_cast<double>(std::bit_cast<float>(y + 1))) * 0.5;
  }
  for (double x : CorrectlyRoundedSines(halfways)) {
    const uint64_t xBits = std::bit_cast<uint64_t>(x);
    const bool negative = (random() & 1) != 0;
    for (uint64_t b : {xBits - 1, xBits, xBits + 1}) {
      const double candidate = std::bit_cast<double>(b);
      if (candidate <= 1.0) arguments.push_back(negative ? -candidate : candidate);
    }
  }
  return arguments;
}

// The boundary arguments, made once for the tests that read them.
const std::vector<double>& Boundaries() {
  static const std::vector<double> boundaries = [] {
    std::mt19937_64 random(20261225);
    return BoundaryArguments(random);
  }();
  return boundaries;
}

TEST(Arcsine, ReturnsTheNearestDoubleOverMillionsOfArguments) {
  std::mt19937_64 random(20261224);
  std::vector<double> arguments = SpreadArguments(random);
  const std::vector<double> noteStarts = NoteStartArguments(random);
  const std::vector<double>& boundaries = Boundaries();
  arguments.insert(arguments.end(), noteStarts.begin(), noteStarts.end());
  arguments.insert(arguments.end(), boundaries.begin(), boundaries.end());
  ASSERT_GE(arguments.size(), kArgumentCount);
  ASSERT_GE(boundaries.size() * 3 + 9, arguments.size());
  std::string report;
  EXPECT_EQ(CountArcsineMismatches(arguments, report), 0u) << report;
}

// The boundary arguments do reach the cases where rounding the nearest
// double to float differs from rounding the exact arcsine to float once.
TEST(Arcsine, BoundaryArgumentsReachPointsWhereTheTwoRoundingsDiffer) {
  const std::vector<double>& boundaries = Boundaries();
  const std::vector<double> ties(boundaries.begin(), boundaries.begin() + 100'000);
  const std::vector<double> sines(boundaries.end() - 100'000, boundaries.end());
  EXPECT_GT(CountDoubleRoundingCases(ties), 10'000u);
  EXPECT_GT(CountDoubleRoundingCases(sines), 10'000u);
}

// Magnitudes from 2^-26 to 1 for the stages: uniform, spread over binary
// magnitudes, and crowded at the seams 1/2 and 1.
std::vector<double> StageMagnitudes(std::mt19937_64& random, std::size_t count) {
  std::vector<double> magnitudes;
  std::uniform_real_distribution<double> unit(0x1p-26, 1.0);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-25, 0);
  std::uniform_int_distribution<uint64_t> steps(0, 1u << 20);
  for (double seam : {0x1p-26, 0.5, 1.0}) {
    for (uint64_t k = 0; k < 64; ++k) {
      const uint64_t bits = std::bit_cast<uint64_t>(seam);
      if (seam > 0x1p-26) magnitudes.push_back(std::bit_cast<double>(bits - k));
      if (seam < 1.0) magnitudes.push_back(std::bit_cast<double>(bits + k));
    }
  }
  while (magnitudes.size() < count) {
    const uint64_t kind = random() % 4;
    if (kind == 0) magnitudes.push_back(unit(random));
    if (kind == 1) magnitudes.push_back(std::ldexp(mantissa(random), exponent(random)));
    if (kind == 2) magnitudes.push_back(std::bit_cast<double>(std::bit_cast<uint64_t>(0.5) + steps(random) - (1u << 19)));
    if (kind == 3) magnitudes.push_back(std::bit_cast<double>(std::bit_cast<uint64_t>(1.0) - steps(random)));
  }
  return magnitudes;
}

TEST(ArcsineStages, QuickStageStaysWellInsideItsErrorBound) {
  std::mt19937_64 random(26);
  const std::vector<double> magnitudes = StageMagnitudes(random, 250'000);
  const double largest = LargestQuickError(magnitudes);
  EXPECT_LT(largest, arcsine_stages::kQuickRelativeError * 0x1p-10) << "largest relative error " << largest;
}

// The accurate stage decides every case by itself, where Arcsine calls it
// only about once in 2^37.
TEST(ArcsineStages, AccurateStageReturnsTheNearestDouble) {
  std::mt19937_64 random(224);
  const std::vector<double> magnitudes = StageMagnitudes(random, 40'000);
  std::string report;
  EXPECT_EQ(CountAccurateMismatches(magnitudes, report), 0u) << report;
}

TEST(Arcsine, EdgesOfTheDomain) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double below1 = std::nextafter(1.0, 0.0);
  const double beyondHalf = std::nextafter(0.5, 1.0);
  const std::vector<double> edges = {0.0,     -0.0,    1.0,      -1.0,       0.5,      -0.5,          beyondHalf,
                                     below1,  -below1, tiny,     -tiny,      0x1p-150, 0x1.8p-150,    0x1p-126,
                                     0x1p-60, 0x1p-26, 0x1.fffffffffffffp-27, 0x1p-1000, 0x1.fffffep-1, 0.25};
  std::string report;
  EXPECT_EQ(CountArcsineMismatches(edges, report), 0u) << report;
  EXPECT_TRUE(std::signbit(EngineArcsine(-0.0)));
  EXPECT_FALSE(std::signbit(EngineArcsine(0.0)));
  EXPECT_EQ(EngineArcsine(1.0), 0x1.921fb54442d18p+0);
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
