#include "engine/wavetable_bank.h"

#include <cmath>
#include <mutex>

namespace tobrin {
namespace {

// One static block: it needs no allocation, so the build cannot fail.
int16_t gBank[kBankSize];
std::once_flag gBankBuilt;

// Highest harmonic below half the table size.
constexpr int kHighestHarmonic = 1023;
// Largest harmonic index product j x (n + 512) that the series reach.
constexpr int kLargestProduct = kHighestHarmonic * (2047 + 512);
constexpr int kCycleCount = (kLargestProduct >> 11) + 1;

// sin and cos of m x kEntryPhase for m = 2048 q + r, by angle addition from
// the angles q x 2048 x kEntryPhase and r x kEntryPhase. For q = 0 this is
// exactly the library's sin/cos of the rounded product; otherwise it differs
// from it by far less than any term's distance to an integer, so the
// truncated terms, and the tables, come out identical.
struct AngleTables {
  double cycleSin[kCycleCount];
  double cycleCos[kCycleCount];
  double entrySin[kTableSize];
  double entryCos[kTableSize];

  void Fill() {
    for (int q = 0; q < kCycleCount; ++q) {
      const double angle = static_cast<double>(q * 2048) * kEntryPhase;
      cycleSin[q] = std::sin(angle);
      cycleCos[q] = std::cos(angle);
    }
    for (std::size_t r = 0; r < kTableSize; ++r) {
      const double angle = static_cast<double>(r) * kEntryPhase;
      entrySin[r] = std::sin(angle);
      entryCos[r] = std::cos(angle);
    }
  }
  double Sin(int q, int r) const {
    if (q == 0) return entrySin[r];
    return cycleSin[q] * entryCos[r] + cycleCos[q] * entrySin[r];
  }
  double Cos(int q, int r) const {
    if (q == 0) return entryCos[r];
    return cycleCos[q] * entryCos[r] - cycleSin[q] * entrySin[r];
  }
};

// Truncates toward zero to a 16-bit term; every term fits.
inline int16_t Term(double x) { return static_cast<int16_t>(static_cast<int32_t>(x)); }

void Accumulate(int16_t& entry, double term) { entry = static_cast<int16_t>(entry + Term(term)); }

}  // namespace

void BuildBank(int16_t* bank) {
  AngleTables angles;  // about 52 KB of stack, once per loaded module
  angles.Fill();

  int16_t* sine = bank;
  int16_t* saw = bank + kTableSize;
  int16_t* square = bank + 2 * kTableSize;
  for (std::size_t n = 0; n < kBankSize; ++n) bank[n] = 0;

  for (std::size_t n = 0; n < kTableSize; ++n) sine[n] = Term(angles.entrySin[n] * 32767.0);

  for (int j = 1; j <= kHighestHarmonic; ++j) {
    const double gain = 32767.0 / (j * kTablePi);
    int q = 0, r = 0;  // j x n = 2048 q + r
    for (std::size_t n = 0; n < kTableSize; ++n) {
      Accumulate(saw[n], angles.Sin(q, r) * gain);
      r += j;
      while (r >= 2048) r -= 2048, ++q;
    }
  }

  for (int j = 1; j <= kHighestHarmonic; j += 2) {
    const double gain = std::sin(j * 1.570796327) * (65534.0 / (j * kTablePi));
    const int start = j * 512;
    int q = start >> 11, r = start & 2047;  // j x (n + 512) = 2048 q + r
    for (std::size_t n = 0; n < kTableSize; ++n) {
      Accumulate(square[n], angles.Cos(q, r) * gain);
      r += j;
      while (r >= 2048) r -= 2048, ++q;
    }
  }
}

void EnsureBank() {
  std::call_once(gBankBuilt, [] { BuildBank(gBank); });
}

const int16_t* BankTable(std::size_t v) { return gBank + kTableSize * v; }

}  // namespace tobrin
