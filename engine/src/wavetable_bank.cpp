#include "engine/wavetable_bank.h"

#include <mutex>

#include "engine/cpu_features.h"
#include "engine/generated/wave_table_entries.h"

namespace tobrin {
namespace {

// The tables are compiled in (engine/generated/, made by
// tools/engine_tables from the series): no sine or cosine is evaluated
// here and nothing can fail.
constexpr const int16_t* kBank = generated::kWaveTableEntries;
static_assert(sizeof generated::kWaveTableEntries / sizeof generated::kWaveTableEntries[0] == kBankSize);

// The bank's entries paired for interpolation, derived at compile time.
struct PairTable {
  InterpolationPair pairs[kBankSize];
};

constexpr PairTable MakePairs() {
  PairTable table{};
  for (std::size_t v = 0; v < kTableCount; ++v) {
    const int16_t* entries = kBank + kTableSize * v;
    for (std::size_t i = 0; i < kTableSize; ++i) {
      const int32_t next = entries[(i + 1) & (kTableSize - 1)];
      table.pairs[kTableSize * v + i] = {static_cast<float>(entries[i]), static_cast<float>(next - entries[i])};
    }
  }
  return table;
}

constexpr PairTable kPairs = MakePairs();

std::once_flag gSetUp;

}  // namespace

void EnsureBank() {
  // The tables need no build; the module's other lazily made state does.
  std::call_once(gSetUp, [] { DetectRenderFeatures(); });
}

const int16_t* BankTable(std::size_t v) { return kBank + kTableSize * v; }

const InterpolationPair* InterpolationTable(const int16_t* table) {
  const std::size_t v = static_cast<std::size_t>(table - kBank) / kTableSize;
  return kPairs.pairs + kTableSize * v;
}

}  // namespace tobrin
