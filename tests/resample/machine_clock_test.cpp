// Host frames against machine samples: for integer host rates exact at any
// distance from zero (checked against 128-bit arithmetic), for the others
// exact wherever a frame lies on a machine sample; the two directions agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resample/machine_clock.h"

namespace tobrin::resample {
namespace {

__extension__ typedef __int128 Wide;  // GCC's and Clang's 128-bit integers, for the reference

int64_t ExactFloor(int64_t frame, int64_t rate) {
  return static_cast<int64_t>(static_cast<Wide>(frame) * 44100 / rate);
}

std::vector<int64_t> FramesAround(int64_t rate) {
  std::vector<int64_t> frames;
  // Every second's first frame and its neighbours, near zero and far out
  // (a year at the host rate and beyond), where floating point drifts.
  for (const int64_t second : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{1000}, int64_t{31536000}, int64_t{1} << 40})
    for (int64_t d = -2; d <= 2; ++d) frames.push_back(second * rate + d);
  for (int64_t f = 0; f < 5000; ++f) frames.push_back(f);
  return frames;
}

TEST(MachineClock, IntegerRatesMapExactly) {
  for (const int64_t rate : {22050, 32000, 44100, 47999, 48000, 88200, 96000, 176400, 192000, 1536000}) {
    SCOPED_TRACE(rate);
    const MachineClock clock(static_cast<double>(rate));
    for (const int64_t frame : FramesAround(rate)) {
      if (frame < 0) continue;
      ASSERT_EQ(clock.MachineSampleAt(frame), ExactFloor(frame, rate)) << "frame " << frame;
    }
  }
}

TEST(MachineClock, FramesBeforeCountsTheFramesThatMapBelow) {
  for (const double rate : {22050.0, 47999.0, 48000.0, 96000.0, 48000.5, 44099.9}) {
    SCOPED_TRACE(rate);
    const MachineClock clock(rate);
    int64_t frame = 0;
    for (int64_t samples = 0; samples < 20000; ++samples) {
      while (clock.MachineSampleAt(frame) < samples) ++frame;
      ASSERT_EQ(clock.FramesBefore(samples), frame) << samples << " samples";
    }
  }
}

TEST(MachineClock, AFrameOnAMachineSampleMapsToItAtOtherRates) {
  // 48000.5 Hz: frame 96001 k lies on machine sample 88200 k.
  const MachineClock clock(48000.5);
  for (int64_t k = 1; k < 2000; ++k) {
    ASSERT_EQ(clock.MachineSampleAt(96001 * k), 88200 * k) << k;
    ASSERT_EQ(clock.MachineSampleAt(96001 * k - 1), 88200 * k - 1) << k;
  }
}

}  // namespace
}  // namespace tobrin::resample
