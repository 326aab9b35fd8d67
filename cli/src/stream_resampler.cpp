#include "cli/stream_resampler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/tool_error.h"
#include "resample/machine_rate_converter.h"

namespace tobrin::cli {
namespace {

// The machine's samples as they arrive, for the converter to read; zeros
// past their end once the last has come.
class ArrivedSamples final : public tobrin::resample::MachineSource {
 public:
  void Append(const float* samples, int32_t count) {
    if (count > 0) pending_.insert(pending_.end(), samples, samples + count);
    received_ += std::max<int32_t>(count, 0);
  }
  void End() { ended_ = true; }
  int64_t Received() const { return received_; }

  int64_t NextChangeTime() const override { return kNoChange; }
  void ApplyNextChange() override {}
  void RenderSamples(float* out, uint32_t count) override {
    const std::size_t available = std::min<std::size_t>(count, pending_.size() - read_);
    std::memcpy(out, pending_.data() + read_, available * sizeof(float));
    std::fill(out + available, out + count, 0.0f);  // only past the end: the converter reads no further before it
    read_ += available;
    if (read_ == pending_.size()) {
      pending_.clear();
      read_ = 0;
    }
  }
  bool Stopped() const override { return ended_ && read_ == pending_.size(); }

 private:
  std::vector<float> pending_;  // arrived, not yet read from read_ on
  std::size_t read_ = 0;
  int64_t received_ = 0;
  bool ended_ = false;
};

class MachineStreamResampler final : public StreamResampler {
 public:
  explicit MachineStreamResampler(double rate)
      : converter_(tobrin::resample::MachineRateConverter::Create(rate, 1, samples_, false)) {
    if (!converter_)
      throw ToolError("cannot convert to " + std::to_string(rate) + " Hz: out of the resampler's range", kExitFailure);
  }

  void Convert(const float* samples, int32_t count, bool last, std::vector<float>& out) override {
    samples_.Append(samples, count);
    // Output frame n stands for machine time n × 44100 / rate: the frames
    // whose filter has its input, and with the last samples every frame up
    // to the end of the input, which then follows on zeros.
    int64_t frames = converter_->FramesReadableFrom(samples_.Received());
    if (last) {
      samples_.End();
      frames = converter_->Clock().FramesBefore(samples_.Received());
    }
    while (produced_ < frames) {
      const auto piece = static_cast<uint32_t>(std::min<int64_t>(frames - produced_, kChunk));
      const std::size_t at = out.size();
      out.resize(at + piece);
      converter_->Render(out.data() + at, piece);
      produced_ += piece;
    }
  }

 private:
  static constexpr int64_t kChunk = 1024;

  ArrivedSamples samples_;
  std::unique_ptr<tobrin::resample::MachineRateConverter> converter_;
  int64_t produced_ = 0;  // output samples so far
};

}  // namespace

std::unique_ptr<StreamResampler> MakeStreamResampler(double rate) { return std::make_unique<MachineStreamResampler>(rate); }

}  // namespace tobrin::cli
