// asin(a) in 224-bit fixed point, with a proven error bound, rounded to the
// nearest double. Integer arithmetic only, so it is the same on every
// platform. Slow (a few microseconds) but bounded; Arcsine calls it only
// when its quick double-double value cannot decide the rounding.
#include <cstdint>

#include "bit_cast.h"
#include "engine/arcsine_stages.h"

namespace tobrin::arcsine_stages {
namespace {

constexpr int kLimbs = 8;
constexpr int kFractionBits = 32 * (kLimbs - 1);  // 224

// A non-negative number N x 2^-224, N held in 32-bit limbs, least
// significant first; the top limb is the integer part. Every value below
// stays under 4, so no operation overflows the top limb.
struct Fixed {
  uint32_t limb[kLimbs];
};

constexpr Fixed FixedOne() {
  Fixed one{};
  one.limb[kLimbs - 1] = 1;
  return one;
}

constexpr Fixed Add(const Fixed& a, const Fixed& b) {
  Fixed sum{};
  uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    carry += static_cast<uint64_t>(a.limb[i]) + b.limb[i];
    sum.limb[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return sum;
}

// a - b for a >= b.
constexpr Fixed Subtract(const Fixed& a, const Fixed& b) {
  Fixed difference{};
  uint32_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const uint64_t subtrahend = static_cast<uint64_t>(b.limb[i]) + borrow;
    difference.limb[i] = static_cast<uint32_t>(a.limb[i] - subtrahend);
    borrow = a.limb[i] < subtrahend ? 1 : 0;
  }
  return difference;
}

// a x m, exact.
constexpr Fixed MultiplySmall(const Fixed& a, uint32_t m) {
  Fixed product{};
  uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    carry += static_cast<uint64_t>(a.limb[i]) * m;
    product.limb[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return product;
}

// a / d, truncated: less than one unit (2^-224) below the quotient.
constexpr Fixed DivideSmall(const Fixed& a, uint32_t d) {
  Fixed quotient{};
  uint64_t remainder = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    remainder = (remainder << 32) | a.limb[i];
    quotient.limb[i] = static_cast<uint32_t>(remainder / d);
    remainder %= d;
  }
  return quotient;
}

// a x b, truncated: less than one unit below the product.
constexpr Fixed Multiply(const Fixed& a, const Fixed& b) {
  uint32_t full[2 * kLimbs] = {};
  for (int i = 0; i < kLimbs; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < kLimbs; ++j) {
      carry += static_cast<uint64_t>(a.limb[i]) * b.limb[j] + full[i + j];
      full[i + j] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    full[i + kLimbs] = static_cast<uint32_t>(carry);
  }
  Fixed product{};
  for (int i = 0; i < kLimbs; ++i) product.limb[i] = full[i + kLimbs - 1];
  return product;
}

// The number of terms of the series below: with w <= 1/4 every term past
// the last is below 4^-113, and all of them together below one unit.
constexpr int kSeriesTerms = 112;

// asin(sqrt(w)) / sqrt(w) = sum over n of t_n / (2n + 1), with t_0 = 1 and
// t_n = t_(n-1) (2n - 1) / (2n) w, for 0 <= w <= 1/4 (exact input). Every
// step truncates, so the result lies below the exact sum, by less than
// kSeriesError units: each t_n is at most 5/3 units low (its error shrinks
// by w <= 1/4 per step and grows by at most 5/4), and each of the 112
// quotients adds one unit, the tail one more.
constexpr uint32_t kSeriesError = 128;

constexpr Fixed Series(const Fixed& w) {
  Fixed sum = FixedOne();
  Fixed term = FixedOne();
  for (uint32_t n = 1; n <= kSeriesTerms; ++n) {
    term = Multiply(DivideSmall(MultiplySmall(term, 2 * n - 1), 2 * n), w);
    bool zero = true;
    for (uint32_t limb : term.limb) zero = zero && limb == 0;
    if (zero) break;  // so are all later terms; the exact tail is below one unit
    sum = Add(sum, DivideSmall(term, 2 * n + 1));
  }
  return sum;
}

constexpr Fixed MakeHalfPi() {
  Fixed quarter{};
  quarter.limb[kLimbs - 2] = 1u << 30;
  // pi/2 = 3 asin(1/2) = 3/2 x Series(1/4): below the exact value by at most
  // 3/2 kSeriesError + 1 units.
  return DivideSmall(MultiplySmall(Series(quarter), 3), 2);
}

constexpr Fixed kHalfPi = MakeHalfPi();

// The error bound of Evaluate, in units. For a > 1/2, pi/2 is low by at
// most 3/2 kSeriesError + 1 and twice the root times the series by at most
// 2 (kSeriesError/2 + 3) (the root is below 1/2 and a unit low at most, the
// series below 1.1), so their difference is off by at most 327 either way;
// for a <= 1/2 the product is low by at most kSeriesError/2 + 2.
constexpr uint32_t kResultError = 512;
static_assert(3 * kSeriesError / 2 + 1 + 2 * (kSeriesError / 2 + 3) <= kResultError);
static_assert(kSeriesError / 2 + 2 <= kResultError);

// A double's value as fixed point, for 2^-26 <= d < 2^31 whose lowest bit
// lies at or above 2^-224 (every argument, square and (1 - a)/2 here).
Fixed FromDouble(double d) {
  const uint64_t bits = BitCast<uint64_t>(d);
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int exponent = static_cast<int>(bits >> 52) - 1075;  // d = mantissa x 2^exponent
  const int shift = exponent + kFractionBits;                // of the mantissa, in N
  Fixed value{};
  const int limb = shift / 32;
  const int offset = shift % 32;
  const uint64_t low = mantissa << offset;               // bits offset .. offset + 52, below 2^64
  const uint64_t high = offset > 11 ? mantissa >> (64 - offset) : 0;
  value.limb[limb] = static_cast<uint32_t>(low);
  if (limb + 1 < kLimbs) value.limb[limb + 1] = static_cast<uint32_t>(low >> 32);
  if (limb + 2 < kLimbs) value.limb[limb + 2] = static_cast<uint32_t>(high);
  return value;
}

// The bit `index` of N.
bool Bit(const Fixed& a, int index) { return ((a.limb[index / 32] >> (index % 32)) & 1u) != 0; }

// floor(sqrt(z)) in fixed point, from floor(sqrt(Z x 2^224)) with N = Z,
// digit by digit: exactly the largest fixed value whose square is <= z.
Fixed SquareRoot(const Fixed& z) {
  // Z x 2^224 has 2 x 224 + 32 bits; its root fits in 256 bits.
  constexpr int kRadicandBits = 2 * kFractionBits + 32;
  uint32_t root[kLimbs + 1] = {};
  uint32_t remainder[kLimbs + 2] = {};
  auto radicandBit = [&](int index) { return index >= kFractionBits && Bit(z, index - kFractionBits); };
  for (int pair = kRadicandBits / 2 - 1; pair >= 0; --pair) {
    // remainder = 4 remainder + the next two bits; trial = 4 root + 1.
    uint32_t trial[kLimbs + 2] = {};
    uint32_t carryRemainder = (radicandBit(2 * pair + 1) ? 2u : 0u) | (radicandBit(2 * pair) ? 1u : 0u);
    uint32_t carryTrial = 1;
    for (int i = 0; i < kLimbs + 2; ++i) {
      const uint32_t r = remainder[i];
      remainder[i] = (r << 2) | carryRemainder;
      carryRemainder = r >> 30;
      const uint32_t t = i < kLimbs + 1 ? root[i] : 0;
      trial[i] = (t << 2) | carryTrial;
      carryTrial = t >> 30;
    }
    bool fits = true;  // trial <= remainder
    for (int i = kLimbs + 1; i >= 0; --i) {
      if (trial[i] != remainder[i]) {
        fits = trial[i] < remainder[i];
        break;
      }
    }
    uint32_t carryRoot = 0;
    if (fits) {
      uint32_t borrow = 0;
      for (int i = 0; i < kLimbs + 2; ++i) {
        const uint64_t subtrahend = static_cast<uint64_t>(trial[i]) + borrow;
        borrow = remainder[i] < subtrahend ? 1 : 0;
        remainder[i] = static_cast<uint32_t>(remainder[i] - subtrahend);
      }
      carryRoot = 1;
    }
    for (int i = 0; i < kLimbs + 1; ++i) {
      const uint32_t r = root[i];
      root[i] = (r << 1) | carryRoot;
      carryRoot = r >> 31;
    }
  }
  Fixed result{};
  for (int i = 0; i < kLimbs; ++i) result.limb[i] = root[i];
  return result;
}

// asin(a) for 2^-26 <= a <= 1, within kResultError units of the exact
// value.
Fixed Evaluate(double a) {
  if (a <= 0.5) {
    // asin(a) = a Series(a^2). The square is one unit low at most, which
    // moves the series by less than a unit (its slope is below 1/4 there).
    const Fixed x = FromDouble(a);
    return Multiply(x, Series(Multiply(x, x)));
  }
  // asin(a) = pi/2 - 2 sqrt(z) Series(z), z = (1 - a)/2 exact.
  const double z = (1.0 - a) * 0.5;
  if (z == 0.0) return kHalfPi;
  const Fixed zFixed = FromDouble(z);
  const Fixed half = Multiply(SquareRoot(zFixed), Series(zFixed));
  return Subtract(kHalfPi, MultiplySmall(half, 2));
}

// N + delta or N - delta, delta below 2^32.
Fixed Offset(const Fixed& a, uint32_t delta, bool up) {
  Fixed d{};
  d.limb[0] = delta;
  return up ? Add(a, d) : Subtract(a, d);
}

// The value rounded to a double, a point halfway between two doubles going
// up; the value lies from 2^-27 to 2, so the double is normal. The result
// goes through a reference, as Arcsine's does (x87 on 32-bit x86).
void RoundHalfUp(const Fixed& a, double& rounded) {
  int top = 32 * kLimbs - 1;
  while (!Bit(a, top)) --top;
  uint64_t mantissa = 0;
  for (int i = top; i > top - 53; --i) mantissa = (mantissa << 1) | (Bit(a, i) ? 1u : 0u);
  int exponent = top - 52 - kFractionBits;  // of the mantissa's lowest bit
  if (Bit(a, top - 53)) {
    ++mantissa;
    if (mantissa == (uint64_t{1} << 53)) {
      mantissa >>= 1;
      ++exponent;
    }
  }
  // mantissa x 2^exponent from its fields: no integer conversion, which 32-bit
  // x86 would do on the x87 unit.
  const uint64_t biased = static_cast<uint64_t>(exponent + 52 + 1023);
  rounded = BitCast<double>((biased << 52) | (mantissa & ((uint64_t{1} << 52) - 1)));
}

}  // namespace

bool AccurateArcsine(double a, double& radians) {
  const Fixed value = Evaluate(a);
  // The exact arcsine lies within the error bound of value, and never on a
  // halfway point (asin of a nonzero rational is irrational): when both
  // ends of the interval round alike, so does it.
  double low;
  double high;
  RoundHalfUp(Offset(value, kResultError, false), low);
  RoundHalfUp(Offset(value, kResultError, true), high);
  RoundHalfUp(value, radians);
  return BitCast<uint64_t>(low) == BitCast<uint64_t>(high);
}

}  // namespace tobrin::arcsine_stages
