#include "lv2/rate_converter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "resample/zita_converter.h"

namespace tobrin::lv2 {

namespace {

// Machine samples of margin between the resampler's read position and the
// time at which a change is applied: the supply rounds up by 2, and the
// change's own frame is rounded down.
constexpr int64_t kDelayMargin = 4;
// Far beyond any filter length: trailing zeros are counted up to here.
constexpr int64_t kManyZeros = int64_t{1} << 40;

}  // namespace

RateConverter::RateConverter(MachineFeed& feed, double hostRate) : feed_(feed), ratio_(hostRate / kMachineRate) {}

std::unique_ptr<RateConverter> RateConverter::Create(MachineFeed& feed, double hostRate) {
  std::unique_ptr<RateConverter> converter(new (std::nothrow) RateConverter(feed, hostRate));
  if (!converter) return nullptr;
  RateConverter& c = *converter;
  c.converter_ = resample::ZitaConverter::Create(hostRate);
  if (!c.converter_) return nullptr;
  c.fixed_ = c.converter_->Fixed();
  c.variable_ = c.converter_->Variable();
  c.periodFrames_ = c.converter_->PeriodFrames();
  c.periodSamples_ = c.converter_->PeriodSamples();
  c.historyLength_ = c.converter_->HistoryLength();
  // The resampler reads up to half its filter past the machine time of the
  // frame it writes; the machine has rendered no further. Of the delays
  // from there on, the first that is a whole number of host frames (to
  // within 0.05) keeps the reported latency true.
  const int64_t shortest = c.historyLength_ / 2 + kDelayMargin;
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

RateConverter::~RateConverter() = default;

void RateConverter::Reset() {
  converter_->Prefill();
  framesWritten_ = 0;
  enginePosition_ = 0;
  trailingZeros_ = historyLength_;  // the history holds zeros only
  skippedFrames_ = 0;
  queue_.Clear();
}

void RateConverter::Schedule(int64_t hostFrame, ScheduledChange change) {
  CatchUp();
  const auto engineTime = static_cast<int64_t>(std::floor(static_cast<double>(hostFrame) / ratio_));
  change.engineTime = engineTime + delay_;
  if (queue_.Full()) {
    feed_.Apply(change);
    return;
  }
  queue_.Push(change);
}

void RateConverter::Render(float* out, uint32_t count) {
  if (count == 0) return;
  if (Drained()) {
    std::fill(out, out + count, 0.0f);
    skippedFrames_ += count;
    framesWritten_ += count;
    return;
  }
  CatchUp();
  if (fixed_) {
    Produce(*fixed_, out, count);
  } else {
    Produce(*variable_, out, count);
  }
}

bool RateConverter::Drained() const {
  // Only the fixed-ratio resampler returns to the same state after a whole
  // period, which is what makes skipping its work exact.
  if (!fixed_ || !feed_.SkipsWhileStopped() || !feed_.Stopped() || !queue_.Empty()) return false;
  return trailingZeros_ - static_cast<int64_t>(fixed_->inp_count) >= static_cast<int64_t>(historyLength_);
}

void RateConverter::CatchUp() {
  if (skippedFrames_ == 0) return;
  // Whole periods leave the resampler as they found it, zeros in its
  // history and the same phase, having read periodSamples_ machine samples
  // each; only the remainder is resampled.
  Resampler& resampler = *fixed_;
  const int64_t periods = skippedFrames_ / periodFrames_;
  const auto remainder = static_cast<uint32_t>(skippedFrames_ % periodFrames_);
  skippedFrames_ = 0;
  int64_t read = periods * periodSamples_;
  if (read <= static_cast<int64_t>(resampler.inp_count)) {
    resampler.inp_data += read;
    resampler.inp_count -= static_cast<unsigned>(read);
  } else {
    // The zeros the stopped machine would have rendered, read at once.
    // Which pieces the machine renders in does not change its samples.
    read -= resampler.inp_count;
    enginePosition_ += read;
    trailingZeros_ = std::min(trailingZeros_ + read, kManyZeros);
    resampler.inp_count = 0;
  }
  framesWritten_ -= remainder;  // written as zeros already; resampled once more below
  float discarded[256];
  for (uint32_t done = 0; done < remainder;) {
    const uint32_t count = std::min<uint32_t>(remainder - done, 256);
    Produce(resampler, discarded, count);
    done += count;
  }
}

template <class Zita>
void RateConverter::Produce(Zita& resampler, float* out, uint32_t count) {
  // The machine samples the resampler reads for the frames up to here: up
  // to half its filter past the last frame's machine time, rounded up.
  framesWritten_ += count;
  const int64_t lastFrameTime = static_cast<int64_t>(std::floor(static_cast<double>(framesWritten_ - 1) / ratio_));
  const int64_t needed = lastFrameTime + historyLength_ / 2 + 2;
  resampler.out_data = out;
  resampler.out_count = count;
  while (resampler.out_count > 0) {
    if (resampler.inp_count == 0) Supply(resampler, std::max<int64_t>(needed - enginePosition_, 1));
    resampler.process();
  }
}

template <class Zita>
void RateConverter::Supply(Zita& resampler, int64_t wanted) {
  while (!queue_.Empty() && queue_.Front().engineTime <= enginePosition_) {
    feed_.Apply(queue_.Front());
    queue_.Pop();
  }
  int64_t count = std::min<int64_t>(wanted, kSupplyCapacity);
  if (!queue_.Empty()) count = std::min(count, queue_.Front().engineTime - enginePosition_);
  feed_.Render(supplyBuffer_, static_cast<uint32_t>(count));
  trailingZeros_ = feed_.Stopped() ? std::min(trailingZeros_ + count, kManyZeros) : 0;
  enginePosition_ += count;
  resampler.inp_data = supplyBuffer_;
  resampler.inp_count = static_cast<unsigned>(count);
}

}  // namespace tobrin::lv2
