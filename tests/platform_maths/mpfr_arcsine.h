// The exact arcsine, rounded once to float, from MPFR: the oracle for the
// engine's own arcsine. Test-only; safe to call from several threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tobrin::maths_test {

// The engine's arcsine, as a value.
double EngineArcsine(double x);

// The float nearest to asin(x), x a double in [-1, 1].
float CorrectlyRoundedArcsine(double x);

// The double nearest to sin(m).
double CorrectlyRoundedSine(double m);

// Checks float(Arcsine(x)) against CorrectlyRoundedArcsine(x) for every
// argument, on several threads; returns the number of disagreements and
// describes the first few in `report`.
std::size_t CountArcsineMismatches(const std::vector<double>& arguments, std::string& report);

}  // namespace tobrin::maths_test
