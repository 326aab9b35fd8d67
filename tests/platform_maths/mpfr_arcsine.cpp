#include "tests/platform_maths/mpfr_arcsine.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/arcsine.h"
#include "engine/arcsine_stages.h"

namespace tobrin::maths_test {
namespace {

// The first working precision of a single rounding straight to float;
// Ziv's strategy doubles it until the rounding is certain (for tiny arguments, asin(x) = x (1 + x^2/6 + ...) sits
// just beside a float rounding boundary when x is one, and needs thousands
// of bits).
constexpr mpfr_prec_t kFirstPrecision = 64;
constexpr mpfr_prec_t kLastPrecision = 1 << 14;
// Enough to measure errors near 2^-110 of the quick stage.
constexpr mpfr_prec_t kWidePrecision = 256;

// MPFR values per thread, made once.
struct Scratch {
  mpfr_t argument;
  mpfr_t result;
  mpfr_t bound;
  mpfr_t single;
  mpfr_t wide;
  Scratch() {
    mpfr_init2(argument, 53);
    mpfr_init2(result, kFirstPrecision);
    mpfr_init2(bound, kFirstPrecision);
    mpfr_init2(single, 24);
    mpfr_init2(wide, kWidePrecision);
  }
  ~Scratch() {
    mpfr_clear(argument);
    mpfr_clear(result);
    mpfr_clear(bound);
    mpfr_clear(single);
    mpfr_clear(wide);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// `value` rounded to nearest (ties to even) on float's grid: 24 bits for
// normal floats, multiples of 2^-149 below 2^-126, where floats are
// subnormal. Overwrites `value`.
float RoundToFloat(mpfr_t value, mpfr_t single) {
  if (mpfr_zero_p(value) || mpfr_get_exp(value) > -126) {
    mpfr_set(single, value, MPFR_RNDN);
    return static_cast<float>(mpfr_get_d(single, MPFR_RNDN));  // exact
  }
  mpfr_mul_2si(value, value, 149, MPFR_RNDN);  // exact
  mpfr_rint(value, value, MPFR_RNDN);
  const double steps = mpfr_get_d(value, MPFR_RNDN);  // an integer below 2^23
  return static_cast<float>(steps * 0x1p-149);       // exact
}

// f(argument) rounded once to float: f is evaluated with round to nearest,
// so the exact value lies within one unit of the last place of the result;
// when both ends of that interval round to the same float, so does f.
template <typename Function>
float CorrectlyRoundedToFloat(Scratch& s, Function f) {
  for (mpfr_prec_t precision = kFirstPrecision;; precision *= 2) {
    mpfr_set_prec(s.result, precision);
    mpfr_set_prec(s.bound, precision);
    const int inexact = f(s.result, s.argument);
    if (inexact == 0 || precision >= kLastPrecision) return RoundToFloat(s.result, s.single);
    mpfr_set(s.bound, s.result, MPFR_RNDN);
    mpfr_nextbelow(s.bound);
    const float low = RoundToFloat(s.bound, s.single);
    mpfr_set(s.bound, s.result, MPFR_RNDN);
    mpfr_nextabove(s.bound);
    const float high = RoundToFloat(s.bound, s.single);
    if (std::bit_cast<uint32_t>(low) == std::bit_cast<uint32_t>(high)) return low;
  }
}

// Runs check(i, line) for i from 0 to count - 1 on several threads; returns
// how many times it returned true, with the first ten lines it gave.
template <typename Check>
std::size_t CountInParallel(std::size_t total, std::string& report, Check check) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::atomic<std::size_t> count{0};
  std::mutex reportLock;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::string line;
      for (std::size_t i = t; i < total; i += threads) {
        line.clear();
        if (!check(i, line)) continue;
        if (count.fetch_add(1) < 10 && !line.empty()) {
          const std::lock_guard<std::mutex> lock(reportLock);
          report += line;
        }
      }
      mpfr_free_cache();  // the thread's cached constants, before it ends
    });
  }
  for (std::thread& worker : workers) worker.join();
  return count.load();
}

std::string Describe(const char* format, double x, double a, double b) {
  char line[200];
  std::snprintf(line, sizeof line, format, x, a, b);
  return line;
}

uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

}  // namespace

double EngineArcsine(double x) {
  double radians;
  Arcsine(x, radians);
  return radians;
}

double NearestDoubleArcsine(double x) {
  Scratch& s = ThreadScratch();
  mpfr_set_d(s.argument, x, MPFR_RNDN);  // exact: 53 bits
  mpfr_set_prec(s.result, 53);
  // Correctly rounded to 53 bits; results lie from 2^-1074 to pi/2, where
  // that is the double nearest (a subnormal x gives x, with fewer bits).
  mpfr_asin(s.result, s.argument, MPFR_RNDN);
  return mpfr_get_d(s.result, MPFR_RNDN);  // exact
}

float StoredArcsine(double x) { return static_cast<float>(NearestDoubleArcsine(x)); }

float SinglyRoundedArcsine(double x) {
  Scratch& s = ThreadScratch();
  mpfr_set_d(s.argument, x, MPFR_RNDN);  // exact: 53 bits
  return CorrectlyRoundedToFloat(s, [](mpfr_t y, mpfr_t a) { return mpfr_asin(y, a, MPFR_RNDN); });
}

double CorrectlyRoundedSine(double m) {
  Scratch& s = ThreadScratch();
  mpfr_set_d(s.argument, m, MPFR_RNDN);
  mpfr_set_prec(s.result, 53);
  mpfr_sin(s.result, s.argument, MPFR_RNDN);  // correctly rounded to double
  return mpfr_get_d(s.result, MPFR_RNDN);
}

std::vector<double> CorrectlyRoundedSines(const std::vector<double>& arguments) {
  std::vector<double> sines(arguments.size());
  std::string unused;
  CountInParallel(arguments.size(), unused, [&](std::size_t i, std::string&) {
    sines[i] = CorrectlyRoundedSine(arguments[i]);
    return false;
  });
  return sines;
}

std::size_t CountArcsineMismatches(const std::vector<double>& arguments, std::string& report) {
  return CountInParallel(arguments.size(), report, [&](std::size_t i, std::string& line) {
    const double x = arguments[i];
    const double engine = EngineArcsine(x);
    const double exact = NearestDoubleArcsine(x);
    if (Bits(engine) == Bits(exact)) return false;
    line = Describe("asin(%a): engine %a, nearest double %a\n", x, engine, exact);
    return true;
  });
}

std::size_t CountDoubleRoundingCases(const std::vector<double>& arguments) {
  std::string unused;
  return CountInParallel(arguments.size(), unused, [&](std::size_t i, std::string&) {
    const double x = arguments[i];
    return std::bit_cast<uint32_t>(StoredArcsine(x)) != std::bit_cast<uint32_t>(SinglyRoundedArcsine(x));
  });
}

double LargestQuickError(const std::vector<double>& magnitudes) {
  std::mutex lock;
  double largest = 0.0;
  std::string unused;
  CountInParallel(magnitudes.size(), unused, [&](std::size_t i, std::string&) {
    const double a = magnitudes[i];
    double hi;
    double lo;
    arcsine_stages::QuickArcsine(a, hi, lo);
    Scratch& s = ThreadScratch();
    mpfr_set_d(s.argument, a, MPFR_RNDN);
    mpfr_asin(s.wide, s.argument, MPFR_RNDN);
    mpfr_set_prec(s.bound, kWidePrecision);
    mpfr_set_d(s.bound, hi, MPFR_RNDN);
    mpfr_add_d(s.bound, s.bound, lo, MPFR_RNDN);  // off by 2^-256 relative at most
    mpfr_sub(s.bound, s.bound, s.wide, MPFR_RNDN);
    mpfr_div(s.bound, s.bound, s.wide, MPFR_RNDN);
    const double error = std::fabs(mpfr_get_d(s.bound, MPFR_RNDN));
    const std::lock_guard<std::mutex> guard(lock);
    largest = std::max(largest, error);
    return false;
  });
  return largest;
}

std::size_t CountAccurateMismatches(const std::vector<double>& magnitudes, std::string& report) {
  return CountInParallel(magnitudes.size(), report, [&](std::size_t i, std::string& line) {
    const double a = magnitudes[i];
    double radians;
    const bool decided = arcsine_stages::AccurateArcsine(a, radians);
    const double exact = NearestDoubleArcsine(a);
    if (decided && Bits(radians) == Bits(exact)) return false;
    line = Describe(decided ? "accurate asin(%a): %a, nearest double %a\n" : "accurate asin(%a): undecided (%a, %a)\n",
                    a, radians, exact);
    return true;
  });
}

}  // namespace tobrin::maths_test
