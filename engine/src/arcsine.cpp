#include "engine/arcsine.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "bit_cast.h"
#include "engine/arcsine_stages.h"

namespace tobrin {
namespace {

// A double-double: the unevaluated sum hi + lo with |lo| <= half an ulp of
// hi. Every operation below uses only IEEE double +, -, x, / (and sqrt at
// the call site), each correctly rounded; the build forbids contraction
// into fused multiply-adds.
struct DoubleDouble {
  double hi;
  double lo;
};

// a + b exactly, as hi + lo (Knuth).
constexpr DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly when |a| >= |b| or a == 0 (Dekker).
constexpr DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a x b exactly, as hi + lo, by Veltkamp's splitting into 26-bit halves.
constexpr DoubleDouble TwoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ta = kSplitter * a;
  const double ah = ta - (ta - a);
  const double al = a - ah;
  const double tb = kSplitter * b;
  const double bh = tb - (tb - b);
  const double bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

constexpr DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(s.hi, s.lo + t.lo);
}

constexpr DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr DoubleDouble Divide(DoubleDouble a, double b) {
  const double q1 = a.hi / b;
  const DoubleDouble p = TwoProduct(q1, b);
  const double q2 = (((a.hi - p.hi) - p.lo) + a.lo) / b;
  return FastTwoSum(q1, q2);
}

// Taylor coefficients of asin(u) = sum c_n u^(2n+1), c_n = (2n)! / (4^n
// (n!)^2 (2n + 1)), made at compile time from the ratio of successive
// central binomial terms. With u^2 <= 1/4, the terms past n = 50 add less
// than 2^-108 relative.
constexpr int kTermCount = 51;

struct Coefficients {
  DoubleDouble c[kTermCount];
};

constexpr Coefficients MakeCoefficients() {
  Coefficients table{};
  DoubleDouble binomial{1.0, 0.0};  // (2n)! / (4^n (n!)^2)
  for (int n = 0; n < kTermCount; ++n) {
    if (n > 0) binomial = Divide(Multiply(binomial, {2.0 * n - 1.0, 0.0}), 2.0 * n);
    table.c[n] = Divide(binomial, 2.0 * n + 1.0);
  }
  return table;
}

constexpr Coefficients kCoefficients = MakeCoefficients();

// pi / 2 as a double-double.
constexpr DoubleDouble kHalfPi{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// asin(u) for 0 <= u <= 1/2, given w = u^2: u + u w (c_1 + c_2 w + ...).
DoubleDouble SeriesArcsine(DoubleDouble u, DoubleDouble w) {
  DoubleDouble sum = kCoefficients.c[kTermCount - 1];
  for (int n = kTermCount - 2; n >= 1; --n) sum = Add(Multiply(sum, w), kCoefficients.c[n]);
  return Add(u, Multiply(Multiply(u, w), sum));
}

}  // namespace

namespace arcsine_stages {

void QuickArcsine(double a, double& hi, double& lo) {
  DoubleDouble result;
  if (a <= 0.5) {
    result = SeriesArcsine({a, 0.0}, TwoProduct(a, a));
  } else {
    // asin(a) = pi/2 - 2 asin(sqrt((1 - a) / 2)); z is exact for a >= 1/2.
    const double z = (1.0 - a) * 0.5;
    DoubleDouble root{0.0, 0.0};
    if (z > 0.0) {
      const double s = std::sqrt(z);  // correctly rounded by IEEE 754
      const DoubleDouble square = TwoProduct(s, s);
      root = FastTwoSum(s, ((z - square.hi) - square.lo) / (2.0 * s));
    }
    const DoubleDouble half = SeriesArcsine(root, {z, 0.0});
    result = Add(kHalfPi, {-2.0 * half.hi, -2.0 * half.lo});
  }
  hi = result.hi;
  lo = result.lo;
}

}  // namespace arcsine_stages

namespace {

// Below 2^-26, asin(a) = a (1 + a^2/6 + ...) lies above a by less than
// a^3/5 < a 2^-54, less than half the gap to the next double: it rounds to a.
constexpr double kLinearBelow = 0x1p-26;

// The double nearest to asin(a) for 2^-26 <= a <= 1. hi is the double
// nearest to hi + lo, and asin(a) lies within kQuickRelativeError x hi of
// hi + lo; while that interval stays between the points halfway to hi's
// neighbours, hi is the answer. The bound's margin also covers the rounding
// of this test. Otherwise the accurate evaluation decides (for arguments
// spread over the domain, about one in 2^37). Doubles leave functions
// through references here, as Arcsine's result does (x87 on 32-bit x86).
void NearestArcsine(double a, double& nearest) {
  double hi;
  double lo;
  arcsine_stages::QuickArcsine(a, hi, lo);
  const double error = arcsine_stages::kQuickRelativeError * hi;
  const uint64_t bits = BitCast<uint64_t>(hi);
  const double halfUp = (BitCast<double>(bits + 1) - hi) * 0.5;    // exact
  const double halfDown = (hi - BitCast<double>(bits - 1)) * 0.5;  // exact
  if (lo + error < halfUp && lo - error > -halfDown) {
    nearest = hi;
    return;
  }
  arcsine_stages::AccurateArcsine(a, nearest);
}

}  // namespace

void Arcsine(double x, double& radians) {
  const bool negative = (BitCast<uint64_t>(x) >> 63) != 0;  // -0 included
  const double magnitude = negative ? -x : x;
  if (!(magnitude <= 1.0)) {
    radians = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  double nearest = magnitude;
  if (magnitude >= kLinearBelow) NearestArcsine(magnitude, nearest);
  radians = negative ? -nearest : nearest;
}

}  // namespace tobrin
