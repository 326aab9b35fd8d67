// The tick clock carries the fraction of a sample exactly.
#include <gtest/gtest.h>

#include "document/tick_clock.h"

namespace tobrin::document {
namespace {

TEST(TickClock, SumOfTicksIsTheExactStartOfEveryTick) {
  struct Tempo {
    int64_t thousandths;
    int ticksPerBeat;
  };
  for (const Tempo t : {Tempo{120000, 4}, Tempo{97300, 7}, Tempo{999999, 192}, Tempo{1000, 1}, Tempo{133333, 3}}) {
    TickClock clock(t.thousandths, t.ticksPerBeat);
    int64_t position = 0;
    for (int64_t tick = 0; tick < 200000; ++tick) {
      // Multiplying before dividing floors the true start once per tick, so no rounding builds up:
      // at 120000 and 4, tick 3 starts at 16537, the floor of 16537.5.
      ASSERT_EQ(position, tick * 2646000000 / (t.thousandths * t.ticksPerBeat)) << "tick " << tick;
      ASSERT_EQ(clock.StartSample(tick), position);
      position += clock.NextTickSamples();
    }
  }
}

TEST(TickClock, WholeTicksAtTempoThatDividesEvenly) {
  TickClock clock(120000, 4);  // 5512.5 samples per tick
  EXPECT_EQ(clock.NextTickSamples(), 5512);
  // Two ticks span exactly 11025 samples, so the half left over from the first makes the second
  // one longer.
  EXPECT_EQ(clock.NextTickSamples(), 5513);
  // The result exceeds 32 bits, and the two earlier NextTickSamples calls must not shift it.
  EXPECT_EQ(clock.StartSample(10000000), 55125000000);
}

}  // namespace
}  // namespace tobrin::document
