// Playing the machine at a host sample rate other than its fixed 44100 Hz:
// the machine's output is resampled (resample/machine_rate_converter.h), and every change is
// applied at the machine sample that corresponds to its host frame, a fixed
// delay ahead of the resampler's read position, so note starts stay sample
// accurate at the cost of that delay, reported as latency. The machine
// renders exactly what the resampler will read for the frames asked for,
// in one piece between changes, so the delay is only the filter's reach.
//
// Silence costs nothing: once the machine has stopped and the resampler
// holds only zeros, Render writes zeros without calling either, and counts
// the frames it skipped. Before the next change the resampler is brought to
// exactly the state it would have reached by resampling those zeros, so the
// output stays the same bit for bit.
//
// The feed is what the converter plays: `Feed::Change` (with its
// `int64_t engineTime`), `Feed::kChannels` interleaved channels,
// Apply(const Change&), Render(float* interleaved, uint32_t count),
// Stopped() and SkipsWhileStopped() as MachineFeed has them. The members
// are defined in rate_converter_impl.h and instantiated once per feed.
#pragma once

#include <cstdint>
#include <memory>

#include "lv2/change_queue.h"

namespace tobrin::resample {
class MachineRateConverter;
}  // namespace tobrin::resample

namespace tobrin::lv2 {

inline constexpr double kMachineRate = 44100.0;

template <class Feed>
class RateConverter {
 public:
  using Change = typename Feed::Change;
  static constexpr unsigned kChannels = Feed::kChannels;

  // A converter from the machine's rate to `hostRate` (Hz) for `feed`, or null when the rate is out of the resampler's reach or memory
  // is exhausted. Allocates everything the converter will ever need. The
  // silence shortcut follows `feed.SkipsWhileStopped()`.
  static std::unique_ptr<RateConverter> Create(Feed& feed, double hostRate);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Returns to time zero: empty queue, empty resampler history. Real-time safe.
  void Reset();

  // Host frames between a change's frame and its first effect in the output.
  uint32_t LatencyFrames() const { return latencyFrames_; }

  // Schedules `change` for host frame `hostFrame` (counted from Reset; never
  // less than an earlier call's). Applies it at once when the queue is full.
  // Real-time safe.
  void Schedule(int64_t hostFrame, Change change);

  // While the silence shortcut holds, takes the next `count` host frames as
  // zeros, writing nothing, and returns true; the caller writes the zeros.
  // Else returns false and does nothing. Real-time safe.
  bool SkipIfDrained(uint32_t count);

  // Writes the next `count` host-rate frames into `out` (kChannels
  // interleaved samples each). Real-time safe.
  void Render(float* out, uint32_t count);

 private:
  RateConverter(Feed& feed, double hostRate);
  template <class Resampler>
  void Produce(Resampler& resampler, float* out, uint32_t count);
  // Hands the resampler the next `wanted` machine samples, fewer up to the
  // next scheduled change, after applying the changes that are due.
  template <class Resampler>
  void Supply(Resampler& resampler, int64_t wanted);
  // Whether the resampler holds only zeros and will be fed only zeros.
  bool Drained() const;
  // Brings the resampler and the machine's time line to where resampling the
  // skipped frames' zeros would have left them.
  void CatchUp();

  static constexpr uint32_t kSupplyCapacity = 1024;  // machine samples per supply at most
  static constexpr uint32_t kDiscardCapacity = 256;  // host frames resampled at once while catching up

  Feed& feed_;
  double ratio_;      // host rate / machine rate
  int64_t delay_ = 0;  // machine samples between a change's time and its application
  uint32_t latencyFrames_ = 0;
  // The converter: the fixed-ratio resampler where the two rates have a
  // small common period, else the variable-ratio one.
  std::unique_ptr<resample::MachineRateConverter> converter_;
  int64_t framesWritten_ = 0;   // host frames since Reset
  int64_t enginePosition_ = 0;  // machine samples rendered since Reset
  int64_t trailingZeros_ = 0;   // zeros at the end of what was supplied, from a stopped machine
  int64_t skippedFrames_ = 0;   // host frames written as zeros by the shortcut, not yet caught up
  ChangeQueue<Change> queue_;
  float supplyBuffer_[kSupplyCapacity * kChannels]{};
  float discardBuffer_[kDiscardCapacity * kChannels]{};
};

}  // namespace tobrin::lv2
