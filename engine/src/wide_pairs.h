// The bank's interpolation pairs as doubles, derived at compile time: the
// level and slope of an entry read with one 16-byte load and no widening,
// for the render loops that look up one pair at a time (the one-voice step,
// the WebAssembly three-lane loop). The same values as InterpolationPair's
// floats, which hold them exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/generated/wave_table_entries.h"
#include "engine/wavetable_bank.h"

namespace tobrin {

struct WidePair {
  double level;  // entry i
  double slope;  // entry (i + 1) mod 2048 - entry i
};

// Aligned so that no pair straddles two cache lines.
struct alignas(64) WidePairTable {
  WidePair pairs[kBankSize];
};

constexpr WidePairTable MakeWidePairs() {
  WidePairTable table{};
  for (std::size_t v = 0; v < kTableCount; ++v) {
    const int16_t* entries = generated::kWaveTableEntries + kTableSize * v;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      const int32_t next = entries[(i + 1) & (kTableSize - 1)];
      table.pairs[kTableSize * v + i] = {static_cast<double>(entries[i]), static_cast<double>(next - entries[i])};
    }
  }
  return table;
}

inline constexpr WidePairTable kWidePairs = MakeWidePairs();

// The wide pairs of a bank table (one of BankTable(0..2)).
inline const WidePair* WideTable(const int16_t* bankTable) {
  return kWidePairs.pairs + (bankTable - generated::kWaveTableEntries);
}

// The wide form of `table`, one of the bank's InterpolationTable(...).
inline const WidePair* WideTable(const InterpolationPair* table) {
  return kWidePairs.pairs + (table - InterpolationTable(BankTable(0)));
}

}  // namespace tobrin
