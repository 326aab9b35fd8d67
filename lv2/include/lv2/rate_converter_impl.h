// The members of RateConverter, for the files that instantiate it for a
// feed (rate_converter.cpp, kit_rate_converter.cpp); nothing else includes this.
#pragma once

#include "lv2/rate_converter.h"

#include <zita-resampler/vresampler.h>

#include "resample/machine_rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace tobrin::lv2 {

namespace rate_converter_detail {

// Machine samples of margin between the resampler's read position and the
// time at which a change is applied: the supply rounds up by 2, and the
// change's own frame is rounded down.
inline constexpr int64_t kDelayMargin = 4;
// Far beyond any filter length: trailing zeros are counted up to here.
inline constexpr int64_t kManyZeros = int64_t{1} << 40;

}  // namespace rate_converter_detail

template <class Feed>
RateConverter<Feed>::RateConverter(Feed& feed, double hostRate) : feed_(feed), ratio_(hostRate / kMachineRate) {}

template <class Feed>
std::unique_ptr<RateConverter<Feed>> RateConverter<Feed>::Create(Feed& feed, double hostRate) {
  using namespace rate_converter_detail;
  std::unique_ptr<RateConverter> converter(new (std::nothrow) RateConverter(feed, hostRate));
  if (!converter) return nullptr;
  RateConverter& c = *converter;
  c.converter_ = resample::MachineRateConverter::Create(hostRate, kChannels);
  if (!c.converter_) return nullptr;
  // The resampler reads up to half its filter past the machine time of the
  // frame it writes; the machine has rendered no further. Of the delays
  // from there on, the first that is a whole number of host frames (to
  // within 0.05) keeps the reported latency true.
  const int64_t shortest = c.converter_->HistoryLength() / 2 + kDelayMargin;
  double bestError = 1.0;
  for (int64_t delay = shortest; delay < shortest + 160 && bestError > 0.05; ++delay) {
    const double frames = static_cast<double>(delay) * c.ratio_;
    const double error = std::fabs(frames - std::round(frames));
    if (error < bestError) {
      bestError = error;
      c.delay_ = delay;
    }
  }
  c.latencyFrames_ = static_cast<uint32_t>(std::lround(static_cast<double>(c.delay_) * c.ratio_));
  c.Reset();
  return converter;
}

template <class Feed>
RateConverter<Feed>::~RateConverter() = default;

template <class Feed>
void RateConverter<Feed>::Reset() {
  converter_->Prefill();
  framesWritten_ = 0;
  enginePosition_ = 0;
  trailingZeros_ = converter_->HistoryLength();  // the history holds zeros only
  skippedFrames_ = 0;
  queue_.Clear();
}

template <class Feed>
void RateConverter<Feed>::Schedule(int64_t hostFrame, Change change) {
  CatchUp();
  const auto engineTime = static_cast<int64_t>(std::floor(static_cast<double>(hostFrame) / ratio_));
  change.engineTime = engineTime + delay_;
  if (queue_.Full()) {
    feed_.Apply(change);
    return;
  }
  queue_.Push(change);
}

template <class Feed>
void RateConverter<Feed>::Render(float* out, uint32_t count) {
  if (count == 0) return;
  if (SkipIfDrained(count)) {
    std::fill(out, out + static_cast<std::size_t>(count) * kChannels, 0.0f);
    return;
  }
  CatchUp();
  if (resample::PolyphaseResampler* fixed = converter_->Fixed()) {
    Produce(*fixed, out, count);
  } else {
    Produce(*converter_->Variable(), out, count);
  }
}

template <class Feed>
bool RateConverter<Feed>::SkipIfDrained(uint32_t count) {
  if (count == 0 || !Drained()) return false;
  skippedFrames_ += count;
  framesWritten_ += count;
  return true;
}

template <class Feed>
bool RateConverter<Feed>::Drained() const {
  // Only the fixed-ratio resampler returns to the same state after a whole
  // period, which is what makes skipping its work exact.
  const resample::PolyphaseResampler* fixed = converter_->Fixed();
  if (fixed == nullptr || !feed_.SkipsWhileStopped() || !feed_.Stopped() || !queue_.Empty()) return false;
  return trailingZeros_ - static_cast<int64_t>(fixed->inp_count) >= static_cast<int64_t>(fixed->inpsize());
}

template <class Feed>
void RateConverter<Feed>::CatchUp() {
  if (skippedFrames_ == 0) return;
  // Whole periods leave the resampler as they found it, zeros in its
  // history and the same phase, having read PeriodSamples() machine samples
  // each; only the remainder is resampled.
  resample::PolyphaseResampler& resampler = *converter_->Fixed();
  const int64_t periods = skippedFrames_ / resampler.PeriodFrames();
  const auto remainder = static_cast<uint32_t>(skippedFrames_ % resampler.PeriodFrames());
  skippedFrames_ = 0;
  int64_t read = periods * resampler.PeriodSamples();
  if (read <= static_cast<int64_t>(resampler.inp_count)) {
    resampler.inp_data += read * kChannels;
    resampler.inp_count -= static_cast<unsigned>(read);
  } else {
    // The zeros the stopped machine would have rendered, read at once.
    // Which pieces the machine renders in does not change its samples.
    read -= resampler.inp_count;
    enginePosition_ += read;
    trailingZeros_ = std::min(trailingZeros_ + read, rate_converter_detail::kManyZeros);
    resampler.inp_count = 0;
  }
  framesWritten_ -= remainder;  // written as zeros already; resampled once more below
  for (uint32_t done = 0; done < remainder;) {
    const uint32_t count = std::min<uint32_t>(remainder - done, kDiscardCapacity);
    Produce(resampler, discardBuffer_, count);
    done += count;
  }
}

template <class Feed>
template <class Resampler>
void RateConverter<Feed>::Produce(Resampler& resampler, float* out, uint32_t count) {
  // The machine samples the resampler reads for the frames up to here: up
  // to half its filter past the last frame's machine time, rounded up.
  framesWritten_ += count;
  const int64_t lastFrameTime = static_cast<int64_t>(std::floor(static_cast<double>(framesWritten_ - 1) / ratio_));
  const int64_t needed = lastFrameTime + resampler.inpsize() / 2 + 2;
  resampler.out_data = out;
  resampler.out_count = count;
  while (resampler.out_count > 0) {
    if (resampler.inp_count == 0) Supply(resampler, std::max<int64_t>(needed - enginePosition_, 1));
    resampler.process();
  }
}

template <class Feed>
template <class Resampler>
void RateConverter<Feed>::Supply(Resampler& resampler, int64_t wanted) {
  while (!queue_.Empty() && queue_.Front().engineTime <= enginePosition_) {
    feed_.Apply(queue_.Front());
    queue_.Pop();
  }
  int64_t count = std::min<int64_t>(wanted, kSupplyCapacity);
  if (!queue_.Empty()) count = std::min(count, queue_.Front().engineTime - enginePosition_);
  feed_.Render(supplyBuffer_, static_cast<uint32_t>(count));
  trailingZeros_ = feed_.Stopped() ? std::min(trailingZeros_ + count, rate_converter_detail::kManyZeros) : 0;
  enginePosition_ += count;
  resampler.inp_data = supplyBuffer_;
  resampler.inp_count = static_cast<unsigned>(count);
}

}  // namespace tobrin::lv2
