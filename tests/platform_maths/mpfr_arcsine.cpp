#include "tests/platform_maths/mpfr_arcsine.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/arcsine.h"

namespace tobrin::maths_test {
namespace {

// The first working precision; Ziv's strategy doubles it until the float
// rounding is certain (for tiny arguments, asin(x) = x (1 + x^2/6 + ...) sits
// just beside a float rounding boundary when x is one, and needs thousands
// of bits).
constexpr mpfr_prec_t kFirstPrecision = 64;
constexpr mpfr_prec_t kLastPrecision = 1 << 14;

// MPFR values per thread, made once.
struct Scratch {
  mpfr_t argument;
  mpfr_t result;
  mpfr_t bound;
  mpfr_t single;
  Scratch() {
    mpfr_init2(argument, 53);
    mpfr_init2(result, kFirstPrecision);
    mpfr_init2(bound, kFirstPrecision);
    mpfr_init2(single, 24);
  }
  ~Scratch() {
    mpfr_clear(argument);
    mpfr_clear(result);
    mpfr_clear(bound);
    mpfr_clear(single);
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

}  // namespace

double EngineArcsine(double x) {
  double radians;
  Arcsine(x, radians);
  return radians;
}

float CorrectlyRoundedArcsine(double x) {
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

std::size_t CountArcsineMismatches(const std::vector<double>& arguments, std::string& report) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  std::atomic<std::size_t> mismatches{0};
  std::mutex reportLock;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < arguments.size(); i += threads) {
        const double x = arguments[i];
        const float engine = static_cast<float>(EngineArcsine(x));
        const float exact = CorrectlyRoundedArcsine(x);
        if (std::bit_cast<uint32_t>(engine) == std::bit_cast<uint32_t>(exact)) continue;
        if (mismatches.fetch_add(1) < 10) {
          char line[160];
          std::snprintf(line, sizeof line, "asin(%a): engine %a, correctly rounded %a\n", x,
                        static_cast<double>(engine), static_cast<double>(exact));
          const std::lock_guard<std::mutex> lock(reportLock);
          report += line;
        }
      }
      mpfr_free_cache();  // the thread's cached constants, before it ends
    });
  }
  for (std::thread& worker : workers) worker.join();
  return mismatches.load();
}

}  // namespace tobrin::maths_test
