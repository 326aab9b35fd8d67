// The module-wide bank of three one-cycle wave tables of 2048 signed 16-bit
// entries: 0 sine (full scale), 1 falling sawtooth, 2 square (negative in its
// first half). Built once, never written again, never released.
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

// Builds the bank if it is not built yet. Safe to call from several threads
// at once: exactly one build happens and every caller returns only once the
// tables are complete.
void EnsureBank();

// First entry of table `v` (0, 1 or 2). Valid once EnsureBank has returned.
const int16_t* BankTable(std::size_t v);

// Which instructions the build may use. Both give the same tables; Baseline
// lets tests check the path that processors without AVX2 take.
enum class BankInstructions { Detect, Baseline };

// Fills `bank` (kBankSize entries) with the tables, computed by the fast
// build that EnsureBank uses. Exposed for tests and benchmarks.
void BuildBank(int16_t* bank, BankInstructions instructions = BankInstructions::Detect);

}  // namespace tobrin
