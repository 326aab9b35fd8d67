// An eight-lane type of plain doubles for the lane templates
// (lane_operations.h): each operation a loop of the scalar operation over
// the lanes, so that every build, on every processor, can run the
// eight-lane render loops that the AVX-512 path runs in vector registers,
// and tests can check them bit for bit against the one-voice loop. It is a
// reference, not a fast path.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/wavetable_bank.h"
#include "lane_operations.h"

namespace tobrin {

struct Plain8 {
  double lane[8];

  double operator[](int k) const { return lane[k]; }

  template <class Op>
  friend Plain8 EachLane(const Plain8& a, const Plain8& b, Op op) {
    Plain8 r;
    for (int k = 0; k < 8; ++k) r.lane[k] = op(a.lane[k], b.lane[k]);
    return r;
  }
  static Plain8 Splat(double v) {
    Plain8 r;
    for (double& x : r.lane) x = v;
    return r;
  }
  friend Plain8 operator+(const Plain8& a, const Plain8& b) {
    return EachLane(a, b, [](double x, double y) { return x + y; });
  }
  friend Plain8 operator-(const Plain8& a, const Plain8& b) {
    return EachLane(a, b, [](double x, double y) { return x - y; });
  }
  friend Plain8 operator*(const Plain8& a, const Plain8& b) {
    return EachLane(a, b, [](double x, double y) { return x * y; });
  }
  friend Plain8 operator/(const Plain8& a, const Plain8& b) {
    return EachLane(a, b, [](double x, double y) { return x / y; });
  }
  friend Plain8 operator+(const Plain8& a, double b) { return a + Splat(b); }
  friend Plain8 operator-(const Plain8& a, double b) { return a - Splat(b); }
  friend Plain8 operator-(const Plain8& a) {
    Plain8 r;
    for (int k = 0; k < 8; ++k) r.lane[k] = -a.lane[k];
    return r;
  }
  friend Plain8 operator*(const Plain8& a, double b) { return a * Splat(b); }
  friend Plain8 operator*(double a, const Plain8& b) { return Splat(a) * b; }
  friend Plain8 operator/(double a, const Plain8& b) { return Splat(a) / b; }
};

static_assert(sizeof(Plain8) == 8 * sizeof(double));

template <>
struct Lanes<Plain8> {
  using Mask = int;  // bit k set where lane k is true
  using Tables = const InterpolationPair* const*;  // lane k reads tables[k]
  using Stored = Plain8;  // every lane float-exact
  using LaneTable = const InterpolationPair*;

  static void RoundToFloat(Plain8& v) {
    for (double& x : v.lane) Lanes<double>::RoundToFloat(x);
  }
  static void Greater(const Plain8& a, const Plain8& b, Mask& m) {
    m = 0;
    for (int k = 0; k < 8; ++k) m |= (a.lane[k] > b.lane[k] ? 1 : 0) << k;
  }
  static void AtLeast(const Plain8& a, double b, Mask& m) {
    m = 0;
    for (int k = 0; k < 8; ++k) m |= (a.lane[k] >= b ? 1 : 0) << k;
  }
  static const Plain8& Widen(const Plain8& v) { return v; }
  static void Keep(const Plain8& v, Plain8& stored) {
    stored = v;
    RoundToFloat(stored);
  }
  // v with its bits exclusive-or `bits` (a sign flipped where bits is -0).
  static void XorBits(const Plain8& bits, Plain8& v) {
    for (int k = 0; k < 8; ++k) {
      uint64_t a, b;
      std::memcpy(&a, &v.lane[k], sizeof a);
      std::memcpy(&b, &bits.lane[k], sizeof b);
      a ^= b;
      std::memcpy(&v.lane[k], &a, sizeof a);
    }
  }
  static void ZeroWhere(const Mask& m, Plain8& v) {
    for (int k = 0; k < 8; ++k)
      if (((m >> k) & 1) != 0) v.lane[k] = 0.0;
  }
  static int Bits(const Mask& m) { return m; }
  struct Floats {
    float lane[8];
  };
  static void ToFloats(const Plain8& v, Floats& f) {
    for (int k = 0; k < 8; ++k) f.lane[k] = static_cast<float>(v.lane[k]);
  }
  static void FromFloats(const Floats& f, Plain8& v) {
    for (int k = 0; k < 8; ++k) v.lane[k] = static_cast<double>(f.lane[k]);
  }
  static void AddFloats(const Floats& a, const Floats& b, Floats& sum) {
    for (int k = 0; k < 8; ++k) sum.lane[k] = a.lane[k] + b.lane[k];
  }
  static int NegativeFloats(const Floats& f) {
    int m = 0;
    for (int k = 0; k < 8; ++k) m |= (f.lane[k] < 0.0f ? 1 : 0) << k;
    return m;
  }
  static void StoreEachAsFloat(const Plain8& v, float* const* out, int32_t n) {
    for (int k = 0; k < 8; ++k) out[k][n] = static_cast<float>(v.lane[k]);
  }
  static void FloorAndPair(Tables tables, const Plain8& position, Plain8& whole, Plain8& level, Plain8& slope) {
    for (int k = 0; k < 8; ++k)
      Lanes<double>::FloorAndPair(tables[k], position.lane[k], whole.lane[k], level.lane[k], slope.lane[k]);
  }
};

}  // namespace tobrin
