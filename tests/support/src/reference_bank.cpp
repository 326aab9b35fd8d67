// The wave table bank built the slow, literal way: one std::sin or std::cos
// per harmonic term, every term truncated toward zero on its own and added
// to its 16-bit entry.
#include <cmath>
#include <cstdint>
#include <mutex>

#include "test_support/reference_machine.h"

namespace tobrin::reference {
namespace {

// pi as the tables take it, and the phase of one entry: 2 pi / 2048.
constexpr double kPi = 3.141592654;
constexpr double kEntryPhase = 2.0 * kPi / 2048.0;

// trunc(x) as a 16-bit integer term.
int16_t TruncatedTerm(double x) { return static_cast<int16_t>(std::trunc(x)); }

void AddTerm(int16_t& entry, double x) { entry = static_cast<int16_t>(entry + TruncatedTerm(x)); }

}  // namespace

void BuildReferenceBank(int16_t bank[kReferenceBankSize]) {
  for (std::size_t n = 0; n < kReferenceBankSize; ++n) bank[n] = 0;
  int16_t* sine = bank;
  int16_t* saw = bank + kReferenceTableSize;
  int16_t* square = bank + 2 * kReferenceTableSize;

  for (int n = 0; n < 2048; ++n) sine[n] = TruncatedTerm(std::sin(static_cast<double>(n) * kEntryPhase) * 32767.0);

  for (int j = 1; j <= 1023; ++j) {
    const double b = 32767.0 / (static_cast<double>(j) * kPi);
    for (int n = 0; n < 2048; ++n) AddTerm(saw[n], std::sin(static_cast<double>(j * n) * kEntryPhase) * b);
  }

  for (int j = 1; j <= 1023; j += 2) {
    const double a = std::sin(static_cast<double>(j) * 1.570796327) * (65534.0 / (static_cast<double>(j) * kPi));
    for (int n = 0; n < 2048; ++n) AddTerm(square[n], std::cos(static_cast<double>(j * (n + 512)) * kEntryPhase) * a);
  }
}

const int16_t* ReferenceBank() {
  static int16_t bank[kReferenceBankSize];
  static std::once_flag built;
  std::call_once(built, [] { BuildReferenceBank(bank); });
  return bank;
}

}  // namespace tobrin::reference
