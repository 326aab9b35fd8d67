#include "engine/wavetable_bank.h"

#include <cmath>
#include <mutex>

#include "engine/cpu_features.h"

namespace tobrin {
namespace {

// One static block: it needs no allocation, so the build cannot fail.
int16_t gBank[kBankSize];
// The bank's entries paired for interpolation, derived from it once.
InterpolationPair gPairs[kBankSize];
std::once_flag gBankBuilt;

// Highest harmonic below half the table size.
constexpr int kHighestHarmonic = 1023;
// Largest harmonic index product j x (n + 512) that the series reach.
constexpr int kLargestProduct = kHighestHarmonic * (2047 + 512);
constexpr int kCycleCount = (kLargestProduct >> 11) + 1;

// Every term of a series is trunc(gain x sin(m x kEntryPhase)) or the cosine
// form, m = j x n an integer product. The terms are not evaluated one library
// call each:
//  - sin and cos of m x kEntryPhase, m = 2048 q + r, come by angle addition
//    from the library's values for the angles q x 2048 x kEntryPhase and
//    r x kEntryPhase (the tables below);
//  - from such an anchor, the next kRunLength terms of a lane follow by
//    rotating (sin, cos) by j x kEntryPhase.
// Both differ from the direct evaluation by less than 1e-13 in the sine,
// so below 1e-9 in a term, while no term lies within 1e-8 of a non-zero
// integer: every truncated term, and so every table entry, is the same as
// the direct build gives. A test compares all 6144 entries with it.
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
};

// A table's entries are summed in kLanes interleaved lanes: lane L holds
// entries L x kLaneLength .. (L + 1) x kLaneLength - 1, and step t of every
// lane is stored together at sums[t x kLanes + L], so that one step of all
// lanes is one contiguous run the compiler turns into vector operations.
constexpr int kLanes = 8;
constexpr int kLaneLength = static_cast<int>(kTableSize) / kLanes;
constexpr int kRunLength = 32;  // rotation steps between exact anchors

struct LaneSums {
  int32_t sums[kTableSize];
};

// Adds the terms of harmonic j, trunc(gain x sin(j x (n + offset) x
// kEntryPhase)) or with cos when `kCosine`, to entry n of every lane.
template <bool kCosine>
inline __attribute__((always_inline)) void AddHarmonicBody(const AngleTables& angles, LaneSums& lanes, int j,
                                                           int offset, double gain) {
  const double stepSin = std::sin(static_cast<double>(j) * kEntryPhase);
  const double stepCos = std::cos(static_cast<double>(j) * kEntryPhase);
  alignas(64) double s[kLanes];
  alignas(64) double c[kLanes];
  for (int start = 0; start < kLaneLength; start += kRunLength) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const int m = j * (lane * kLaneLength + start + offset);
      const int q = m >> 11;
      const int r = m & 2047;
      s[lane] = angles.cycleSin[q] * angles.entryCos[r] + angles.cycleCos[q] * angles.entrySin[r];
      c[lane] = angles.cycleCos[q] * angles.entryCos[r] - angles.cycleSin[q] * angles.entrySin[r];
    }
    for (int t = start; t < start + kRunLength; ++t) {
      int32_t* __restrict step = lanes.sums + t * kLanes;
      for (int lane = 0; lane < kLanes; ++lane) {
        step[lane] += static_cast<int32_t>((kCosine ? c[lane] : s[lane]) * gain);
        const double nextSin = s[lane] * stepCos + c[lane] * stepSin;
        c[lane] = c[lane] * stepCos - s[lane] * stepSin;
        s[lane] = nextSin;
      }
    }
  }
}

// The same loop compiled for the baseline instruction set and for AVX2; both
// round every operation alike (no fused multiply-add), so both give the same
// terms.
template <bool kCosine>
void AddHarmonic(const AngleTables& angles, LaneSums& lanes, int j, int offset, double gain) {
  AddHarmonicBody<kCosine>(angles, lanes, j, offset, gain);
}
#if defined(__x86_64__) || defined(__i386__)
template <bool kCosine>
__attribute__((target("avx2"))) void AddHarmonicAvx2(const AngleTables& angles, LaneSums& lanes, int j, int offset,
                                                     double gain) {
  AddHarmonicBody<kCosine>(angles, lanes, j, offset, gain);
}
#endif

// Stores the lane sums as the 16-bit entries of `table`. No partial sum of
// the series leaves the 16-bit range, so summing in 32 bits and narrowing
// once gives the same entries as adding every term to a 16-bit entry.
void StoreLanes(const LaneSums& lanes, int16_t* table) {
  for (int t = 0; t < kLaneLength; ++t)
    for (int lane = 0; lane < kLanes; ++lane)
      table[lane * kLaneLength + t] = static_cast<int16_t>(lanes.sums[t * kLanes + lane]);
}

template <bool kCosine>
void AddSeries(const AngleTables& angles, LaneSums& lanes, bool avx2, int j, int offset, double gain) {
#if defined(__x86_64__) || defined(__i386__)
  if (avx2) {
    AddHarmonicAvx2<kCosine>(angles, lanes, j, offset, gain);
    return;
  }
#else
  (void)avx2;  // CpuHasAvx2 is false off x86
#endif
  AddHarmonic<kCosine>(angles, lanes, j, offset, gain);
}

}  // namespace

void BuildBank(int16_t* bank, BankInstructions instructions) {
  AngleTables angles;  // about 52 KB of stack, once per loaded module
  angles.Fill();
  LaneSums lanes;
  const bool avx2 = instructions == BankInstructions::Detect && CpuHasAvx2();

  int16_t* sine = bank;
  int16_t* saw = bank + kTableSize;
  int16_t* square = bank + 2 * kTableSize;

  for (std::size_t n = 0; n < kTableSize; ++n) sine[n] = static_cast<int16_t>(static_cast<int32_t>(angles.entrySin[n] * 32767.0));

  // Falling sawtooth: every harmonic, trunc(sin(j n c) x 32767 / (j pi)).
  for (int32_t& sum : lanes.sums) sum = 0;
  for (int j = 1; j <= kHighestHarmonic; ++j) AddSeries<false>(angles, lanes, avx2, j, 0, 32767.0 / (j * kTablePi));
  StoreLanes(lanes, saw);

  // Square: odd harmonics, trunc(cos(j (n + 512) c) x sin(j x 1.570796327) x 65534 / (j pi)).
  for (int32_t& sum : lanes.sums) sum = 0;
  for (int j = 1; j <= kHighestHarmonic; j += 2)
    AddSeries<true>(angles, lanes, avx2, j, 512, std::sin(j * 1.570796327) * (65534.0 / (j * kTablePi)));
  StoreLanes(lanes, square);
}

void EnsureBank() {
  std::call_once(gBankBuilt, [] {
    DetectRenderFeatures();  // module-wide, once, like the tables
    BuildBank(gBank);
    for (std::size_t v = 0; v < kTableCount; ++v) {
      const int16_t* table = gBank + kTableSize * v;
      for (std::size_t i = 0; i < kTableSize; ++i) {
        const int32_t next = table[(i + 1) & (kTableSize - 1)];
        gPairs[kTableSize * v + i] = {static_cast<float>(table[i]), static_cast<float>(next - table[i])};
      }
    }
  });
}

const int16_t* BankTable(std::size_t v) { return gBank + kTableSize * v; }

const InterpolationPair* InterpolationTable(const int16_t* table) {
  const std::size_t v = static_cast<std::size_t>(table - gBank) / kTableSize;
  return gPairs + kTableSize * v;
}

}  // namespace tobrin
