// The resampler's inner loop: runs of filter outputs, each the dot product
// of a window of samples with one row of taps. Every path sums in the same
// order (eight partial sums over the taps in turn, then a fixed pairwise
// reduction), so the portable, SSE2 and AVX paths give identical bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrin::resample {

// One output of the resampler's period: where its window starts, counted in
// samples from the period's first window, and where its row of taps starts
// in the table.
struct PeriodStep {
  uint32_t offset;
  uint32_t row;
};

// A run of `count` outputs from the output at `index` of the period (of
// `phases` outputs that read `step` samples), whose window starts at
// samples[start]: writes each output's dot product of its window with its
// row of `taps` (a positive multiple of 8) to out[i * stride]. Real-time safe.
struct DotRunArguments {
  const float* samples;
  uint32_t start;
  const float* table;
  const PeriodStep* period;
  unsigned index;
  unsigned phases;
  unsigned step;
  unsigned count;
  unsigned taps;
  float* out;
  std::size_t stride;
};
using DotRun = void (*)(const DotRunArguments& run);

// The same run on `channels` channels at once, whose windows lie at the
// same place of their own buffers: channel k's samples at samples[k] (and
// not run.samples), its outputs to outs[k][i * run.stride] (and not
// run.out). Each output has exactly the bits the one-channel run gives.
// Real-time safe.
using MultiDotRun = void (*)(const DotRunArguments& run, const float* const* samples, float* const* outs,
                             unsigned channels);

// The fastest path this processor runs for `taps`.
DotRun FastestDotRun(unsigned taps);
// SSE2 on x86 processors, else the portable path.
DotRun BaselineDotRun();
// The plain path, in the same order, for every processor.
DotRun PortableDotRun();
// The fastest path's runs of several channels, or null where one channel
// at a time is as fast.
MultiDotRun FastestMultiDotRun(unsigned taps);

}  // namespace tobrin::resample
