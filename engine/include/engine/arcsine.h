// The arcsine of the note start's phase, computed by the engine itself from
// IEEE basic operations and integer arithmetic only (add, subtract,
// multiply, divide, square root; no fused multiply-add), so every platform
// gives the same bits.
#pragma once

namespace tobrin {

// Sets `radians` to asin(x) rounded to the nearest double, for x in [-1, 1];
// to NaN outside or for NaN. The caller rounds it to float where it stores
// it, so a stored phase is the correctly rounded double rounded once more.
// The result goes through a reference because 32-bit x86 returns a double
// in the x87 register st(0). Real-time safe: no allocation, bounded work.
void Arcsine(double x, double& radians);

}  // namespace tobrin
