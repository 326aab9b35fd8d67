/*
 * Lets a loop carry its own ring-out: samples past the loop's end are summed onto its start, and
 * the writer adds that sum while it puts out one loop's length. The fold must be complete before
 * writing.
 */
#include "cli/loop_folding.h"

#include <algorithm>

namespace tobrin_cli {

bool RingOutFold::Write(const float* samples, int32_t count) {
  for (int32_t i = 0; i < count; ++i, ++position_) {
    if (position_ < loopLength_) continue;
    // With a loop of 100, position 250 folds to 50; longer tails wrap repeatedly.
    const auto j = static_cast<std::size_t>((position_ - loopLength_) % loopLength_);
    if (j >= fold_.size()) fold_.resize(j + 1, 0.0f);
    fold_[j] += samples[i];
  }
  return true;
}

// False means failed or full; surplus samples are ignored.
bool LoopWriter::Write(const float* samples, int32_t count) {
  float block[tobrin_document::kSequencerBlock];
  for (int32_t done = 0; done < count && position_ < loopLength_;) {
    const auto n = static_cast<int32_t>(
        std::min<int64_t>({tobrin_document::kSequencerBlock, count - done, loopLength_ - position_}));
    for (int32_t i = 0; i < n; ++i) {
      const auto j = static_cast<std::size_t>(position_ + i);
      block[i] = j < fold_.size() ? samples[done + i] + fold_[j] : samples[done + i];
    }
    if (!out_.Write(block, n)) {
      failed_ = true;
      return false;
    }
    position_ += n;
    done += n;
  }
  return position_ < loopLength_;
}

bool LoopWriter::Finish() {
  static constexpr float kZeros[tobrin_document::kSequencerBlock] = {};
  while (!failed_ && position_ < loopLength_) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(tobrin_document::kSequencerBlock, loopLength_ - position_));
    // Zeros still pick up the fold, so a short input keeps its ring-out.
    Write(kZeros, n);
  }
  return !failed_;
}

}  // namespace tobrin_cli
