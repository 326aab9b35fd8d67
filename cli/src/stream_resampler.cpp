#include "cli/stream_resampler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cli/tool_error.h"
#include "resample/machine_rate_converter.h"

namespace tobrin_cli {
namespace {

class MachineStreamResampler final : public StreamResampler {
 public:
  explicit MachineStreamResampler(double rate) : converter_(tobrin::resample::MachineRateConverter::Create(rate)) {
    if (!converter_)
      throw ToolError("cannot convert to " + std::to_string(rate) + " Hz: out of the resampler's range", kExitFailure);
  }

  void Convert(const float* samples, int32_t count, bool last, std::vector<float>& out) override {
    if (tobrin::resample::PolyphaseResampler* fixed = converter_->Fixed()) {
      Run(*fixed, samples, count, last, out);
    } else {
      Run(*converter_->Variable(), samples, count, last, out);
    }
  }

 private:
  template <class Resampler>
  void Run(Resampler& resampler, const float* samples, int32_t count, bool last, std::vector<float>& out) {
    float chunk[1024];
    constexpr auto kChunk = static_cast<unsigned>(sizeof chunk / sizeof chunk[0]);
    received_ += count;
    // Neither resampler writes to its input.
    resampler.inp_data = const_cast<float*>(samples);
    resampler.inp_count = static_cast<unsigned>(std::max<int32_t>(count, 0));
    while (resampler.inp_count > 0) {
      resampler.out_data = chunk;
      resampler.out_count = kChunk;
      resampler.process();
      Append(chunk, kChunk - resampler.out_count, out);
    }
    if (!last) return;
    // The prefilled history aligns output frame n with input time n / ratio:
    // the frames up to the end of the input follow on zeros.
    const auto total = static_cast<int64_t>(std::ceil(static_cast<double>(received_) * converter_->Ratio()));
    while (produced_ < total) {
      resampler.inp_data = nullptr;  // zeros
      resampler.inp_count = converter_->HistoryLength();
      const auto wanted = static_cast<unsigned>(std::min<int64_t>(total - produced_, kChunk));
      resampler.out_data = chunk;
      resampler.out_count = wanted;
      resampler.process();
      Append(chunk, wanted - resampler.out_count, out);
    }
    resampler.inp_count = 0;
  }

  void Append(const float* chunk, unsigned count, std::vector<float>& out) {
    out.insert(out.end(), chunk, chunk + count);
    produced_ += count;
  }

  std::unique_ptr<tobrin::resample::MachineRateConverter> converter_;
  int64_t received_ = 0;  // input samples so far
  int64_t produced_ = 0;  // output samples so far
};

}  // namespace

std::unique_ptr<StreamResampler> MakeStreamResampler(double rate) { return std::make_unique<MachineStreamResampler>(rate); }

}  // namespace tobrin_cli
