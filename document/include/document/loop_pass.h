// A loopable render: exactly the passes' length, holding what the pattern
// plays the second time through its passes (the first time through has no
// sound before it to ring on). What rings on from the first time is in it,
// cut wherever a choke or a re-struck voice cuts it in the loop, so the
// file repeats seamlessly. Rendered as one endless stream, nothing held.
#pragma once

#include <cstdint>

#include "document/pattern_file.h"
#include "document/pattern_sequencer.h"

namespace tobrin::document {

// The first sample of time through `index` (0 the first) of `pattern`'s
// passes on the pattern's own tick clock.
int64_t LoopPassStart(const Pattern& pattern, int64_t index);

// Passes on the `length` samples from sample `start` of an endless stream
// and then stops it. Finish pads a stream that ended early with silence.
class LoopWindow final : public SampleSink {
 public:
  LoopWindow(int64_t start, int64_t length, SampleSink& out)
      : start_(start), length_(length), out_(out) {}
  bool Write(const float* samples, int32_t count) override;
  // False when the downstream sink failed.
  bool Finish();

 private:
  int64_t start_;
  int64_t length_;
  SampleSink& out_;
  int64_t position_ = 0;  // samples of the stream seen
  bool failed_ = false;
};

}  // namespace tobrin::document
