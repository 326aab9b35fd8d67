// The 25 parameters as a host expects them, written out independently of
// host/parameter_table.h so that a slip in either shows up as a mismatch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host_tests {

// One row of the expected table. In these rows kind 2 occupies one byte and kind 3 two.
struct ExpectedParameter {
  int index;
  // Byte position in the packed block: the previous row's offset plus its bytes.
  std::size_t offset;
  std::size_t bytes;
  int kind;
  const char* name;
  const char* description;
  int minimum;
  int maximum;
  // Lies outside minimum to maximum in every row: 0 where the range starts at 1, except for the
  // fade lengths and others that use 255.
  int noValue;
  int flags;
  int defaultValue;
};

// There is no padding, so two-byte values may sit at odd offsets: "F1" starts at 1, right after
// the one-byte trigger, and "F1Sweep" at 1 + 2 = 3. A change to one row's size moves every later
// offset and the block size below.
inline constexpr std::array<ExpectedParameter, 25> kExpectedParameters{{
    {0, 0, 1, 2, "Trigger", "Trigger with volume", 1, 255, 0, 0, 0},
    {1, 1, 2, 3, "F1", "Start frequency1", 1, 16000, 0, 2, 356},
    {2, 3, 2, 3, "F1Sweep", "Freq1sweep steepness", 1, 65535, 0, 2, 27306},
    {3, 5, 2, 3, "F1SweepMul", "Freq1sweep multiplier", 1, 65535, 0, 2, 17415},
    {4, 7, 1, 2, "Amp1", "Amplitude 1", 0, 254, 255, 2, 254},
    {5, 8, 1, 2, "AmpWSt1", "Amplitude wave start 1", 0, 254, 255, 2, 10},
    {6, 9, 1, 2, "AmpWEnd1", "Amplitude wave end 1", 0, 254, 255, 2, 100},
    {7, 10, 1, 2, "AmpLen1", "Fade Length 1", 2, 254, 255, 2, 57},
    {8, 11, 1, 2, "F1wave", "Freq1 Waveform", 0, 5, 255, 2, 0},
    {9, 12, 2, 3, "F2", "Start frequency2", 1, 16000, 0, 2, 700},
    {10, 14, 2, 3, "F2Sweep", "Freq2sweep steepness", 1, 65535, 0, 2, 128},
    {11, 16, 2, 3, "F2SweepMul", "Freq2sweep multiplier", 1, 65535, 0, 2, 20},
    {12, 18, 1, 2, "Amp1", "Amplitude 1", 0, 254, 255, 2, 0},
    {13, 19, 1, 2, "AmpWSt1", "Amplitude wave start 1", 0, 254, 255, 2, 10},
    {14, 20, 1, 2, "AmpWEnd1", "Amplitude wave end 1", 0, 254, 255, 2, 100},
    {15, 21, 1, 2, "AmpLen1", "Fade Length 1", 2, 254, 255, 2, 40},
    {16, 22, 1, 2, "F2wave", "Freq2 Waveform", 0, 2, 255, 2, 0},
    {17, 23, 2, 3, "F3", "Start frequency3", 1, 16000, 0, 2, 700},
    {18, 25, 2, 3, "F3Sweep", "Freq3sweep steepness", 1, 65535, 0, 2, 128},
    {19, 27, 2, 3, "F3SweepMul", "Freq3sweep multiplier", 1, 65535, 0, 2, 20},
    {20, 29, 1, 2, "Amp1", "Amplitude 1", 0, 254, 255, 2, 0},
    {21, 30, 1, 2, "AmpWSt1", "Amplitude wave start 1", 0, 254, 255, 2, 10},
    {22, 31, 1, 2, "AmpWEnd1", "Amplitude wave end 1", 0, 254, 255, 2, 100},
    {23, 32, 1, 2, "AmpLen1", "Fade Length 1", 2, 254, 255, 2, 40},
    {24, 33, 1, 2, "F3mode", "Freq3 Mode", 0, 3, 255, 2, 0},
}};

// Sixteen one-byte and nine two-byte parameters: 16 + 18 = 34, which is also the last row's offset
// 33 plus its one byte.
inline constexpr std::size_t kExpectedBlockSize = 34;

}  // namespace host_tests
