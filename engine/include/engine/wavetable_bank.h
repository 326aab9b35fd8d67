// The module-wide bank of three one-cycle wave tables of 2048 signed 16-bit
// entries: 0 sine (full scale), 1 falling sawtooth, 2 square (negative in its
// first half). Compiled in as constant data, so there is nothing to build
// and nothing to release.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrin {

inline constexpr std::size_t kTableSize = 2048;
inline constexpr std::size_t kTableCount = 3;
inline constexpr std::size_t kBankSize = kTableSize * kTableCount;

// Phase of entry n is n x kEntryPhase radians, with pi taken as 3.141592654.
inline constexpr double kTablePi = 3.141592654;
inline constexpr double kEntryPhase = 2.0 * kTablePi / 2048.0;

// The first Setup's module-wide step: the tables are compiled in, so it only
// makes the module's other lazily made state (the render loop's choice of
// instructions). Safe to call from several threads at once: exactly one
// caller does the work and every caller returns only once it is done.
void EnsureBank();

// First entry of table `v` (0, 1 or 2).
const int16_t* BankTable(std::size_t v);

// Entry i of a table together with the step to the entry after it (entry 0
// after entry 2047): what linear interpolation from entry i reads, in one
// place. Both fit a float exactly (at most 65534 in magnitude).
struct InterpolationPair {
  float level;  // entry i
  float slope;  // entry (i + 1) mod 2048 - entry i
};

// The pairs of `table`, which must be one of BankTable(0..2): 2048 pairs,
// compiled in with the bank.
const InterpolationPair* InterpolationTable(const int16_t* table);

}  // namespace tobrin
