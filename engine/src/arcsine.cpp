#include "engine/arcsine.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

// Moves `hi` one double step towards hi + lo when hi lies exactly halfway
// between two floats, so that rounding it to float goes to the side where
// the exact value lies. Otherwise hi rounds to float as hi + lo does.
double SettleFloatTie(double hi, double lo) {
  const float nearest = static_cast<float>(hi);
  const double toward = static_cast<double>(nearest);
  if (toward == hi || lo == 0.0) return hi;
  // The float on the other side of hi, next to `nearest`.
  const uint32_t bits = std::bit_cast<uint32_t>(nearest);
  const bool awayFromZero = (hi > toward) == (hi > 0.0);
  const float other = std::bit_cast<float>(awayFromZero ? bits + 1 : bits - 1);
  const double halfway = (toward + static_cast<double>(other)) * 0.5;  // exact
  if (hi != halfway) return hi;
  const uint64_t hiBits = std::bit_cast<uint64_t>(hi);
  const bool up = (lo > 0.0) == (hi > 0.0);  // towards larger magnitude
  return std::bit_cast<double>(up ? hiBits + 1 : hiBits - 1);
}

}  // namespace

void Arcsine(double x, double& radians) {
  const bool negative = (std::bit_cast<uint64_t>(x) >> 63) != 0;  // -0 included
  const double magnitude = negative ? -x : x;
  if (!(magnitude <= 1.0)) {
    radians = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  DoubleDouble result;
  if (magnitude <= 0.5) {
    result = SeriesArcsine({magnitude, 0.0}, TwoProduct(magnitude, magnitude));
  } else {
    // asin(a) = pi/2 - 2 asin(sqrt((1 - a) / 2)); z is exact for a >= 1/2.
    const double z = (1.0 - magnitude) * 0.5;
    DoubleDouble root{0.0, 0.0};
    if (z > 0.0) {
      const double s = std::sqrt(z);  // correctly rounded by IEEE 754
      const DoubleDouble square = TwoProduct(s, s);
      root = FastTwoSum(s, ((z - square.hi) - square.lo) / (2.0 * s));
    }
    const DoubleDouble half = SeriesArcsine(root, {z, 0.0});
    result = Add(kHalfPi, {-2.0 * half.hi, -2.0 * half.lo});
  }
  const double settled = SettleFloatTie(result.hi, result.lo);
  radians = negative ? -settled : settled;
}

}  // namespace tobrin
