// The arcsine of the note start's phase, computed by the engine itself from
// IEEE basic operations only (add, subtract, multiply, divide, square root;
// no fused multiply-add), so every platform gives the same bits.
#pragma once

namespace tobrin {

// Sets `radians` to asin(x) for x in [-1, 1], to NaN outside or for NaN.
// Evaluated in double-double arithmetic (error about 2^-100 relative) and
// given as a double whose rounding to float is the float nearest to the
// exact arcsine: a value that lands exactly on a float rounding boundary is
// moved one double step towards the exact value. The result goes through a
// reference because 32-bit x86 returns a double in the x87 register st(0).
// Real-time safe.
void Arcsine(double x, double& radians);

}  // namespace tobrin
