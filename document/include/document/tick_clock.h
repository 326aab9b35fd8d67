// The sample position of pattern ticks. A tick lasts
// 44100 × 60 / (BPM × ticks per beat) samples, which is rarely a whole
// number; the clock carries the fraction exactly, in integers, so tick t
// always starts at sample floor(t × 44100 × 60 / (BPM × ticks per beat)).
#pragma once

#include <cstdint>

#include "params/machine_rate.h"

namespace tobrin::document {

inline constexpr int64_t kSampleRate = tobrin::kMachineRate;

class TickClock {
 public:
  // `tempoThousandths` is BPM × 1000 (1000..999999), `ticksPerBeat` 1..192.
  TickClock(int64_t tempoThousandths, int ticksPerBeat);

  // The number of samples of the next tick; moves the clock on by one tick.
  int64_t NextTickSamples();

  // The first sample of tick `tick` (0..10^7), computed directly.
  int64_t StartSample(int64_t tick) const;

 private:
  int64_t numerator_;    // samples per tick = numerator_ / denominator_
  int64_t denominator_;
  int64_t remainder_ = 0;  // carried fraction, in units of 1/denominator_ samples
};

}  // namespace tobrin::document
