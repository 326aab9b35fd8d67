/*
 * Divides in integers and carries the remainder from tick to tick, so rounding does not build up:
 * a ratio of 10/4 gives 2, 3, 2, 3.
 */
#include "document/tick_clock.h"

namespace tobrin::document {

TickClock::TickClock(int64_t tempoThousandths, int ticksPerBeat)
    : numerator_(kSampleRate * 60 * 1000), denominator_(tempoThousandths * ticksPerBeat) {}

int64_t TickClock::NextTickSamples() {
  remainder_ += numerator_;
  const int64_t samples = remainder_ / denominator_;
  remainder_ %= denominator_;
  return samples;
}

int64_t TickClock::StartSample(int64_t tick) const { return tick * numerator_ / denominator_; }

}  // namespace tobrin::document
