// The rate converter for a feed that takes changes at host frames: each
// change waits in a queue for its machine time (MachineRateConverter's
// ChangeTime), and the converter applies it when its samples are read.
//
// The feed is what the converter plays: `Feed::Change` (with its
// `int64_t engineTime`), `Feed::kChannels` interleaved channels,
// Apply(const Change&), Render(float* interleaved, uint32_t count),
// Stopped() and SkipsWhileStopped(), the last for the silence shortcut;
// optionally RenderChannels(uint32_t count), which renders into planar
// buffers of the feed's own and returns a pointer per channel (see
// MachineSource::RenderChannels).
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "resample/change_queue.h"
#include "resample/machine_rate_converter.h"

namespace tobrin::resample {

template <class Feed>
class ScheduledRateConverter final : private MachineSource {
 public:
  using Change = typename Feed::Change;
  static constexpr unsigned kChannels = Feed::kChannels;

  // A converter from the machine's rate to `hostRate` (Hz) for `feed`, or
  // null when the rate is out of the resampler's reach or memory is
  // exhausted. Allocates everything the converter will ever need.
  static std::unique_ptr<ScheduledRateConverter> Create(Feed& feed, double hostRate) {
    std::unique_ptr<ScheduledRateConverter> converter(new (std::nothrow) ScheduledRateConverter(feed));
    if (!converter) return nullptr;
    converter->converter_ = MachineRateConverter::Create(hostRate, kChannels, *converter, feed.SkipsWhileStopped());
    if (!converter->converter_) return nullptr;
    return converter;
  }

  // Returns to time zero: empty queue, empty resampler history. Real-time safe.
  void Reset() {
    queue_.Clear();
    converter_->Reset();
  }

  // Host frames between a change's frame and its first effect in the output.
  uint32_t LatencyFrames() const { return converter_->LatencyFrames(); }

  // Schedules `change` for host frame `hostFrame` (counted from Reset; never
  // less than an earlier call's). Applies it at once when the queue is full.
  // Real-time safe.
  void Schedule(int64_t hostFrame, Change change) {
    change.engineTime = converter_->ChangeTime(hostFrame);
    if (queue_.Full()) {
      feed_.Apply(change);
      return;
    }
    queue_.Push(change);
  }

  // See MachineRateConverter. Real-time safe.
  bool SkipIfDrained(uint32_t count) { return converter_->SkipIfDrained(count); }
  void Render(float* out, uint32_t count) { converter_->Render(out, count); }
  void RenderPlanar(float* const* outs, uint32_t count) { converter_->RenderPlanar(outs, count); }
  void SetWantedChannels(uint32_t mask) { converter_->SetWantedChannels(mask); }

 private:
  explicit ScheduledRateConverter(Feed& feed) : feed_(feed) {}

  int64_t NextChangeTime() const override { return queue_.Empty() ? kNoChange : queue_.Front().engineTime; }
  void ApplyNextChange() override {
    feed_.Apply(queue_.Front());
    queue_.Pop();
  }
  static constexpr bool kPlanarFeed = requires(Feed& feed, uint32_t count) { feed.RenderChannels(count); };

  void RenderSamples(float* interleaved, uint32_t count) override { feed_.Render(interleaved, count); }
  const float* const* RenderChannels(uint32_t count) override {
    if constexpr (kPlanarFeed) {
      return feed_.RenderChannels(count);
    } else {
      (void)count;
      return nullptr;
    }
  }
  bool RendersChannels() const override { return kPlanarFeed; }
  bool Stopped() const override { return feed_.Stopped(); }

  Feed& feed_;
  ChangeQueue<Change> queue_;
  std::unique_ptr<MachineRateConverter> converter_;
};

}  // namespace tobrin::resample
