// A fixed-ratio polyphase resampler of interleaved float frames. It keeps
// zita-resampler's Resampler interface (the public inp_count, inp_data,
// out_count and out_data, process(), reset(), inpsize()) and its exact
// reading pattern: one output at phase p needs the window of inpsize()
// samples, and the samples it reads are read just before the output that
// first needs them, never earlier. A converter written for one therefore
// drives the other unchanged, and what it has handed over but not yet been
// read is always in inp_count.
//
// Its filter comes from windowed_sinc.h and its dot products sum in one
// fixed order on every path, so every path gives the same bits.
//
// A channel whose window holds only zeros (+0.0, as stored) costs no dot
// product: its outputs are written as the +0.0 that the dot product of
// those zeros gives (every row has a positive tap, so no sum of products
// ends at -0.0). A channel can also be left out altogether while nobody
// listens to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resample/windowed_sinc.h"

// A program may define this to be told of every PolyphaseResampler::process
// call, even from within a plugin it loads (the plugin tests do, to prove
// that silence calls none). Weak: where no program defines it, it is null
// and nothing is called.
extern "C" __attribute__((weak, visibility("default"))) void tobrin_resample_process_observer();

namespace tobrin::resample {

struct PeriodStep;
struct DotRunArguments;

// Which dot products a resampler runs; all give the same bits. Tests pick
// each in turn.
enum class DotPath {
  kFastest,   // what the processor runs best
  kBaseline,  // SSE2 on x86, else the portable one
  kPortable,  // plain C++
};

class PolyphaseResampler {
 public:
  // Output phases beyond which a ratio's table is refused as too long.
  static constexpr unsigned kMaxPhases = 2048;

  PolyphaseResampler();
  ~PolyphaseResampler();
  PolyphaseResampler(const PolyphaseResampler&) = delete;
  PolyphaseResampler& operator=(const PolyphaseResampler&) = delete;

  // From `inputRate` to `outputRate` (Hz) for `channels` interleaved
  // channels. False (and unusable) where the two rates' common period
  // needs more than kMaxPhases phases or memory is exhausted. Allocates;
  // nothing else does.
  bool Setup(unsigned inputRate, unsigned outputRate, unsigned channels, const FilterShape& shape,
             DotPath path = DotPath::kFastest);

  // The window's length in input samples.
  unsigned inpsize() const { return taps_; }
  // Output frames of one period (after which the phases repeat) and the
  // input samples it reads.
  unsigned PeriodFrames() const { return phases_; }
  unsigned PeriodSamples() const { return step_; }
  // Empties the window: the next taps samples read fill it before the first output.
  void reset();
  // Whether channels whose window holds only zeros skip their dot products
  // (the default; the output is the same bit for bit). Off computes every
  // one, as a reference. Real-time safe.
  void SkipSilentChannels(bool skip) { skipSilent_ = skip; }
  // The channels read, converted and written: bit c for channel c (channels
  // from 32 on are always active). An inactive channel's input is not read
  // and its output is left as it is; when it becomes active again its
  // history is zeros, as though it had been fed zeros while inactive.
  // Real-time safe.
  void SetActiveChannels(uint32_t mask);
  // Reads input and writes output until either count is exhausted. A null
  // inp_data (and inp_channels) reads zeros, a null out_data (and
  // out_channels) discards the output. Real-time safe.
  int process();

  // zita-resampler's names, so one converter drives both.
  unsigned inp_count = 0;
  unsigned out_count = 0;
  const float* inp_data = nullptr;
  float* out_data = nullptr;
  // Planar input and output, where they are set: channel c's samples are
  // read from inp_channels[c] + inp_offset on (and inp_data is not; a null
  // inp_channels[c] reads zeros), its outputs written to out_channels[c] +
  // out_offset on (and out_data is not), each offset advancing by what was
  // read or written. Inactive channels' pointers are not used.
  const float* const* inp_channels = nullptr;
  unsigned inp_offset = 0;
  float* const* out_channels = nullptr;
  unsigned out_offset = 0;

 private:
  // Moves the filled part of the window to the buffer's start.
  void Compact();
  // Reads `count` frames into the buffer after the filled part.
  void Read(unsigned count);
  // Whether channel `channel`'s next `count` input samples are all +0.0.
  bool AllZero(unsigned channel, unsigned count) const;
  bool Active(unsigned channel) const { return channel >= 32 || (activeChannels_ >> channel & 1u) != 0; }

  unsigned channels_ = 0;
  unsigned taps_ = 0;
  unsigned phases_ = 1;  // output frames of one period
  unsigned step_ = 1;    // input samples of one period
  std::vector<float> table_;    // phases_ rows of taps_, in the order of the period's outputs
  std::vector<float> samples_;  // channels_ planar buffers of bufferLength_
  uint32_t bufferLength_ = 0;
  std::unique_ptr<PeriodStep[]> period_;  // the period's outputs, in order
  void (*dotRun_)(const DotRunArguments&) = nullptr;
  // Several channels' runs at once, where the path has them.
  void (*multiDotRun_)(const DotRunArguments&, const float* const*, float* const*, unsigned) = nullptr;
  // Per channel: how many of the samples read last were all +0.0 (capped),
  // counted up to the end of the filled part of the window.
  std::vector<uint32_t> trailingZeros_;
  // Per channel: 1 while its whole buffer holds +0.0 only.
  std::vector<uint8_t> cleared_;
  bool skipSilent_ = true;
  bool zeroRowsGiveZero_ = false;  // every row has a positive tap
  uint32_t activeChannels_ = ~uint32_t{0};

  uint32_t start_ = 0;    // the next output's window: its first sample in each buffer
  unsigned pending_ = 0;  // samples to read before the next output
  unsigned index_ = 0;    // the next output's place in the period
};

}  // namespace tobrin::resample
