// A loopable render: exactly the passes' length, with the ring-out past
// its end added back onto the start, so that the file repeats seamlessly.
// Made in two runs over the same (deterministic) sound: the first keeps
// only the ring-out, folded onto the loop's length; the second writes the
// loop with the fold added. Memory holds the ring-out alone.
#pragma once

#include <cstdint>
#include <vector>

#include "document/pattern_sequencer.h"

namespace tobrin_cli {

// First run: keeps sample L + j added onto fold[j mod L] (in the order the
// samples come), for a loop of `loopLength` samples.
class RingOutFold final : public tobrin_document::SampleSink {
 public:
  explicit RingOutFold(int64_t loopLength) : loopLength_(loopLength) {}
  bool Write(const float* samples, int32_t count) override;
  const std::vector<float>& Fold() const { return fold_; }

 private:
  int64_t loopLength_;
  int64_t position_ = 0;
  std::vector<float> fold_;
};

// Second run: passes on sample j as sample + fold[j] (sample alone past the
// fold) for j below the loop's length, then stops the run. Finish pads a
// sound that ended early with silence (plus the fold) up to the length.
class LoopWriter final : public tobrin_document::SampleSink {
 public:
  LoopWriter(int64_t loopLength, const std::vector<float>& fold, tobrin_document::SampleSink& out)
      : loopLength_(loopLength), fold_(fold), out_(out) {}
  bool Write(const float* samples, int32_t count) override;
  // False when the downstream sink failed.
  bool Finish();
  int64_t Written() const { return position_; }

 private:
  int64_t loopLength_;
  const std::vector<float>& fold_;
  tobrin_document::SampleSink& out_;
  int64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace tobrin_cli
