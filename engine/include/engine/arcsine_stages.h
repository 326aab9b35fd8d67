// The two evaluations behind Arcsine (engine/arcsine.h), for its tests: a
// quick one in double-double arithmetic, and an accurate one in 224-bit
// fixed point that Arcsine calls when the quick one's error could cross a
// point halfway between two doubles. Both take a magnitude a, 2^-26 <= a <= 1.
#pragma once

namespace tobrin::arcsine_stages {

// A bound on the relative error of QuickArcsine's hi + lo, with a wide
// margin: against MPFR the largest error measured is about 2^-104.
inline constexpr double kQuickRelativeError = 0x1p-90;

// asin(a) as the unevaluated sum hi + lo, |lo| <= half an ulp of hi.
void QuickArcsine(double a, double& hi, double& lo);

// Sets `radians` to asin(a) rounded to the nearest double and returns true,
// or, should the 224-bit value with its error bound still straddle a point
// halfway between two doubles, sets the nearest double to that value and
// returns false.
bool AccurateArcsine(double a, double& radians);

}  // namespace tobrin::arcsine_stages
