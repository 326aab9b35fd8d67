/*
 * Turns a pass index into its start sample, and forwards only the samples of one window of a
 * stream to another sink, filling the rest with zeros if the stream ends early.
 */
#include "document/loop_pass.h"

#include <algorithm>

#include "document/tick_clock.h"

namespace tobrin::document {

int64_t LoopPassStart(const Pattern& pattern, int64_t index) {
  return TickClock(pattern.tempoThousandths, pattern.ticksPerBeat)
      .StartSample(index * pattern.loops * pattern.length);
}

bool LoopWindow::Write(const float* samples, int32_t count) {
  const int64_t end = start_ + length_;
  const int64_t from = std::max(position_, start_), to = std::min(position_ + count, end);
  if (from < to && !out_.Write(samples + (from - position_), static_cast<int32_t>(to - from))) {
    failed_ = true;
    return false;
  }
  position_ += count;
  return position_ < end;
}

bool LoopWindow::Finish() {
  static constexpr float kZeros[kSequencerBlock] = {};
  const int64_t end = start_ + length_;
  // Ends because each Write either moves position_ on by n or sets failed_.
  while (!failed_ && position_ < end) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kSequencerBlock, end - position_));
    Write(kZeros, n);
  }
  return !failed_;
}

}  // namespace tobrin::document
