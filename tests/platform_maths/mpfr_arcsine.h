// The exact arcsine from MPFR: the oracle for the engine's own arcsine. A
// note start's phase is asin(x) rounded to the nearest double, then that
// double rounded to float where it is stored. Test-only; safe to call from
// several threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tobrin::maths_test {

// The engine's arcsine, as a value.
double EngineArcsine(double x);

// asin(x) rounded to the nearest double, x a double in [-1, 1].
double NearestDoubleArcsine(double x);

// The phase as stored: NearestDoubleArcsine(x) rounded to float.
float StoredArcsine(double x);

// asin(x) rounded once, straight to the nearest float. It differs from
// StoredArcsine where the nearest double lies on a point halfway between
// two floats; tests use it to show that their arguments reach such points.
float SinglyRoundedArcsine(double x);

// The double nearest to sin(m), for one argument and for many on several
// threads.
double CorrectlyRoundedSine(double m);
std::vector<double> CorrectlyRoundedSines(const std::vector<double>& arguments);

// Checks Arcsine(x) against NearestDoubleArcsine(x), bit for bit, for every
// argument, on several threads; returns the number of disagreements and
// describes the first few in `report`.
std::size_t CountArcsineMismatches(const std::vector<double>& arguments, std::string& report);

// The number of arguments whose StoredArcsine and SinglyRoundedArcsine
// differ.
std::size_t CountDoubleRoundingCases(const std::vector<double>& arguments);

// The engine's two stages on magnitudes a, 2^-26 <= a <= 1
// (engine/arcsine_stages.h): the largest relative error of the quick
// stage's hi + lo, and the number of arguments where the accurate stage
// does not return NearestDoubleArcsine(a) as decided (first few in `report`).
double LargestQuickError(const std::vector<double>& magnitudes);
std::size_t CountAccurateMismatches(const std::vector<double>& magnitudes, std::string& report);

}  // namespace tobrin::maths_test
