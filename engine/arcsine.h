// The arcsine of the note start's phase, computed by the engine itself from
// IEEE basic operations only (add, subtract, multiply, divide, square root;
// no fused multiply-add), so every platform gives the same bits.
#pragma once

namespace tobrin {

// asin(x) in radians for x in [-1, 1]; NaN outside or for NaN. Evaluated in
// double-double arithmetic (error about 2^-100 relative) and returned as a
// double whose rounding to float is the float nearest to the exact arcsine:
// a value that lands exactly on a float rounding boundary is moved one
// double step towards the exact value. Real-time safe.
double Arcsine(double x);

}  // namespace tobrin
