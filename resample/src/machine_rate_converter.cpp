#include "resample/machine_rate_converter.h"

#if TOBRIN_RESAMPLE_VARIABLE_RATIO
#include <zita-resampler/vresampler.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>

#include "params/machine_rate.h"
#include "resample/polyphase_resampler.h"

namespace tobrin::resample {
namespace {

// Machine samples of margin between the resampler's read position and the
// time at which a change is applied: the supply rounds up by 2, and the
// change's own frame is rounded down.
constexpr int64_t kDelayMargin = 4;
// Far beyond any filter length: trailing zeros are counted up to here.
constexpr int64_t kManyZeros = int64_t{1} << 40;
constexpr uint32_t kSupplyCapacity = 1024;  // machine samples per supply at most
constexpr uint32_t kDiscardCapacity = 256;  // host frames resampled at once while catching up
constexpr unsigned kMaxChannels = 32;

// Reads the zeros before the window's centre tap, so that the first machine
// sample lands on it: half the window less one.
template <class Resampler>
void FillWithZeros(Resampler& resampler) {
  resampler.reset();
  resampler.inp_count = static_cast<unsigned>(resampler.inpsize() / 2 - 1);
  resampler.inp_data = nullptr;  // zeros
  resampler.out_count = 1u << 20;
  resampler.out_data = nullptr;  // discarded; none is produced while it fills
  if constexpr (std::is_same_v<Resampler, PolyphaseResampler>) {
    resampler.inp_channels = nullptr;
    resampler.out_channels = nullptr;
  }
  resampler.process();
  resampler.inp_count = 0;
  resampler.out_count = 0;
}

// The converter on one resampler. Only the fixed-ratio one returns to the
// same state after a whole period, which is what makes skipping its work
// exact; on the other the silence shortcut never holds.
template <class Resampler>
class ConverterOn final : public MachineRateConverter {
 public:
  static constexpr bool kSkips = std::is_same_v<Resampler, PolyphaseResampler>;

  ConverterOn(double hostRate, std::unique_ptr<Resampler> resampler, unsigned channels, MachineSource& source,
              bool skipWhileStopped)
      : MachineRateConverter(hostRate, static_cast<uint32_t>(resampler->inpsize())),
        owned_(std::move(resampler)),
        resampler_(*owned_),
        channels_(channels),
        source_(source),
        skipWhileStopped_(skipWhileStopped && kSkips),
        planarSource_(kSkips && source.RendersChannels()) {
    if constexpr (kSkips) resampler_.SkipSilentChannels(skipWhileStopped);
  }

  bool Allocate() {
    supplyBuffer_.reset(new (std::nothrow) float[std::size_t{kSupplyCapacity} * channels_]());
    discardBuffer_.reset(new (std::nothrow) float[std::size_t{kDiscardCapacity} * channels_]());
    return supplyBuffer_ != nullptr && discardBuffer_ != nullptr;
  }

  void Reset() override {
    FillWithZeros(resampler_);
    framesWritten_ = 0;
    enginePosition_ = 0;
    trailingZeros_ = historyLength_;  // the history holds zeros only
    skippedFrames_ = 0;
  }

  int64_t ChangeTime(int64_t hostFrame) override {
    CatchUp();
    return clock_.MachineSampleAt(hostFrame) + delay_;
  }

  bool SkipIfDrained(uint32_t count) override {
    if (count == 0 || !Drained()) return false;
    skippedFrames_ += count;
    framesWritten_ += count;
    return true;
  }

  void SetWantedChannels(uint32_t mask) override {
    if (mask == wanted_) return;
    if constexpr (kSkips) {
      CatchUp();
      resampler_.SetActiveChannels(mask);
    }
    wanted_ = mask;
  }

  void RenderPlanar(float* const* outs, uint32_t count) override {
    if (count == 0) return;
    if (SkipIfDrained(count)) {
      for (unsigned c = 0; c < channels_; ++c)
        if (Wanted(c)) std::fill(outs[c], outs[c] + count, 0.0f);
      return;
    }
    CatchUp();
    if constexpr (kSkips) {
      Produce(nullptr, outs, count);
    } else {
      // Interleaved through the discard buffer, then spread.
      for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min<uint32_t>(count - done, kDiscardCapacity);
        Produce(discardBuffer_.get(), nullptr, n);
        for (unsigned c = 0; c < channels_; ++c) {
          if (!Wanted(c)) continue;
          for (uint32_t i = 0; i < n; ++i) outs[c][done + i] = discardBuffer_[static_cast<std::size_t>(i) * channels_ + c];
        }
        done += n;
      }
    }
  }

  void Render(float* out, uint32_t count) override {
    if (count == 0) return;
    if (SkipIfDrained(count)) {
      std::fill(out, out + static_cast<std::size_t>(count) * channels_, 0.0f);
      return;
    }
    CatchUp();
    Produce(out, nullptr, count);
  }

 private:
  // Whether the resampler holds only zeros and will be fed only zeros.
  bool Drained() const {
    if constexpr (kSkips) {
      if (!skipWhileStopped_ || !source_.Stopped() || source_.NextChangeTime() != MachineSource::kNoChange) return false;
      return trailingZeros_ - static_cast<int64_t>(resampler_.inp_count) >= static_cast<int64_t>(resampler_.inpsize());
    } else {
      return false;
    }
  }

  // Brings the resampler and the machine's time line to where resampling
  // the skipped frames' zeros would have left them.
  void CatchUp() {
    if constexpr (kSkips) {
      if (skippedFrames_ == 0) return;
      // Whole periods leave the resampler as they found it, zeros in its
      // history and the same phase, having read PeriodSamples() machine
      // samples each; only the remainder is resampled.
      const int64_t periods = skippedFrames_ / resampler_.PeriodFrames();
      const auto remainder = static_cast<uint32_t>(skippedFrames_ % resampler_.PeriodFrames());
      skippedFrames_ = 0;
      int64_t read = periods * resampler_.PeriodSamples();
      if (read <= static_cast<int64_t>(resampler_.inp_count)) {
        if (planarSource_) {
          resampler_.inp_offset += static_cast<unsigned>(read);
        } else {
          resampler_.inp_data += read * channels_;
        }
        resampler_.inp_count -= static_cast<unsigned>(read);
      } else {
        // The zeros the stopped machine would have rendered, read at once.
        // Which pieces the machine renders in does not change its samples.
        read -= resampler_.inp_count;
        enginePosition_ += read;
        trailingZeros_ = std::min(trailingZeros_ + read, kManyZeros);
        resampler_.inp_count = 0;
      }
      framesWritten_ -= remainder;  // written as zeros already; resampled once more below
      for (uint32_t done = 0; done < remainder;) {
        const uint32_t count = std::min<uint32_t>(remainder - done, kDiscardCapacity);
        Produce(discardBuffer_.get(), nullptr, count);
        done += count;
      }
    }
  }

  bool Wanted(unsigned channel) const { return channel >= 32 || (wanted_ >> channel & 1u) != 0; }

  // Writes `count` frames to `out` (interleaved) or, where it is null and
  // the resampler takes planar output, to `outs`.
  void Produce(float* out, float* const* outs, uint32_t count) {
    // The machine samples the resampler reads for the frames up to here: up
    // to half its filter past the last frame's machine time, rounded up.
    framesWritten_ += count;
    const int64_t needed = SamplesReadFor(framesWritten_);
    resampler_.out_data = out;
    if constexpr (kSkips) {
      resampler_.out_channels = outs;
      resampler_.out_offset = 0;
    } else {
      (void)outs;
    }
    resampler_.out_count = count;
    while (resampler_.out_count > 0) {
      if (resampler_.inp_count == 0) Supply(std::max<int64_t>(needed - enginePosition_, 1));
      resampler_.process();
    }
  }

  // Hands the resampler the next `wanted` machine samples, fewer up to the
  // next change, after applying the changes that are due.
  void Supply(int64_t wanted) {
    while (source_.NextChangeTime() <= enginePosition_) source_.ApplyNextChange();
    int64_t count = std::min<int64_t>(wanted, kSupplyCapacity);
    count = std::min(count, source_.NextChangeTime() - enginePosition_);
    if constexpr (kSkips) {
      if (planarSource_) {
        resampler_.inp_channels = source_.RenderChannels(static_cast<uint32_t>(count));
        resampler_.inp_offset = 0;
      }
    }
    if (!planarSource_) {
      source_.RenderSamples(supplyBuffer_.get(), static_cast<uint32_t>(count));
      resampler_.inp_data = supplyBuffer_.get();
    }
    trailingZeros_ = source_.Stopped() ? std::min(trailingZeros_ + count, kManyZeros) : 0;
    enginePosition_ += count;
    resampler_.inp_count = static_cast<unsigned>(count);
  }

  std::unique_ptr<Resampler> owned_;
  Resampler& resampler_;
  unsigned channels_;
  MachineSource& source_;
  bool skipWhileStopped_;
  bool planarSource_;  // the source renders into planar buffers of its own
  int64_t framesWritten_ = 0;   // host frames since Reset
  int64_t enginePosition_ = 0;  // machine samples rendered since Reset
  int64_t trailingZeros_ = 0;   // zeros at the end of what was supplied, from a stopped machine
  int64_t skippedFrames_ = 0;   // host frames written as zeros by the shortcut, not yet caught up
  uint32_t wanted_ = ~uint32_t{0};
  std::unique_ptr<float[]> supplyBuffer_;
  std::unique_ptr<float[]> discardBuffer_;
};

}  // namespace

MachineRateConverter::MachineRateConverter(double hostRate, uint32_t historyLength)
    : clock_(hostRate), historyLength_(historyLength) {
  // The resampler reads up to half its filter past the machine time of the
  // frame it writes; the machine has rendered no further. Of the delays
  // from there on, the first that is a whole number of host frames (to
  // within 0.05) keeps the reported latency true.
  const double ratio = hostRate / static_cast<double>(kMachineRate);
  const int64_t shortest = historyLength / 2 + kDelayMargin;
  double bestError = 1.0;
  for (int64_t delay = shortest; delay < shortest + 160 && bestError > 0.05; ++delay) {
    const double frames = static_cast<double>(delay) * ratio;
    const double error = std::fabs(frames - std::round(frames));
    if (error < bestError) {
      bestError = error;
      delay_ = delay;
    }
  }
  latencyFrames_ = static_cast<uint32_t>(std::lround(static_cast<double>(delay_) * ratio));
}

int64_t MachineRateConverter::SamplesReadFor(int64_t frames) const {
  if (frames <= 0) return 0;
  return clock_.MachineSampleAt(frames - 1) + historyLength_ / 2 + 2;
}

int64_t MachineRateConverter::FramesReadableFrom(int64_t samples) const {
  const int64_t lastTime = samples - historyLength_ / 2 - 2;  // the last frame's machine time at most
  if (lastTime < 0) return 0;
  int64_t frames = clock_.FramesBefore(lastTime + 1);
  // Exact for integer rates; the others' rounding is settled here.
  while (frames > 0 && SamplesReadFor(frames) > samples) --frames;
  while (SamplesReadFor(frames + 1) <= samples) ++frames;
  return frames;
}

std::unique_ptr<MachineRateConverter> MachineRateConverter::Create(double hostRate, unsigned channels,
                                                                   MachineSource& source, bool skipWhileStopped) {
  if (!(hostRate >= 1000.0 && hostRate <= 1536000.0) || channels == 0 || channels > kMaxChannels) return nullptr;
  std::unique_ptr<MachineRateConverter> converter;
  if (std::nearbyint(hostRate) == hostRate) {
    std::unique_ptr<PolyphaseResampler> fixed(new (std::nothrow) PolyphaseResampler);
    if (!fixed) return nullptr;
    // Refused where the common period is too long for a table of filters.
    if (fixed->Setup(kMachineRate, static_cast<unsigned>(hostRate), channels, kFixedFilter)) {
      auto* on = new (std::nothrow) ConverterOn<PolyphaseResampler>(hostRate, std::move(fixed), channels, source,
                                                                    skipWhileStopped);
      converter.reset(on);
      if (on == nullptr || !on->Allocate()) return nullptr;
    }
  }
#if TOBRIN_RESAMPLE_VARIABLE_RATIO
  if (!converter) {
    std::unique_ptr<VResampler> variable(new (std::nothrow) VResampler);
    if (!variable ||
        variable->setup(hostRate / static_cast<double>(kMachineRate), channels, kVariableHalfLength, kVariableCutoff) != 0)
      return nullptr;
    auto* on = new (std::nothrow) ConverterOn<VResampler>(hostRate, std::move(variable), channels, source, skipWhileStopped);
    converter.reset(on);
    if (on == nullptr || !on->Allocate()) return nullptr;
  }
#else
  if (!converter) return nullptr;  // a rate without a short common period: no variable-ratio resampler here
#endif
  converter->Reset();
  return converter;
}

}  // namespace tobrin::resample
