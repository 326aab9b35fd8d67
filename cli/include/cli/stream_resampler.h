// Converts a stream of the machine's 44100 Hz samples to a sound card's
// rate. One small interface, so that the library behind it can change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tobrin::cli {

class StreamResampler {
 public:
  virtual ~StreamResampler() = default;
  // Converts `count` samples and appends what comes out to `out`; with
  // `last` it also flushes what the converter still holds.
  virtual void Convert(const float* samples, int32_t count, bool last, std::vector<float>& out) = 0;
};

// A converter from 44100 Hz to `rate` Hz, the LV2 plugins' own
// (tobrin::resample). Throws ToolError (failure) when the
// rate is out of its reach.
std::unique_ptr<StreamResampler> MakeStreamResampler(double rate);

}  // namespace tobrin::cli
