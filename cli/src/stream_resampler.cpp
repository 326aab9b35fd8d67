#include "cli/stream_resampler.h"

#include <samplerate.h>

#include <string>

#include "cli/tool_error.h"

namespace tobrin_cli {
namespace {

constexpr double kMachineRate = 44100.0;
constexpr int kConverterType = SRC_SINC_MEDIUM_QUALITY;

class SampleRateResampler final : public StreamResampler {
 public:
  explicit SampleRateResampler(double rate) : ratio_(rate / kMachineRate) {
    if (src_is_valid_ratio(ratio_) == 0)
      throw ToolError("cannot convert to " + std::to_string(rate) + " Hz: out of the resampler's range", kExitFailure);
    int error = 0;
    state_ = src_new(kConverterType, 1, &error);
    if (state_ == nullptr) throw ToolError(std::string("cannot start the resampler: ") + src_strerror(error), kExitFailure);
  }
  ~SampleRateResampler() override { src_delete(state_); }
  SampleRateResampler(const SampleRateResampler&) = delete;
  SampleRateResampler& operator=(const SampleRateResampler&) = delete;

  void Convert(const float* samples, int32_t count, bool last, std::vector<float>& out) override {
    // libsamplerate flushes nothing when given no input pointer at all.
    static constexpr float kNoInput[1] = {0.0f};
    SRC_DATA data{};
    data.data_in = samples != nullptr ? samples : kNoInput;
    data.input_frames = count;
    data.src_ratio = ratio_;
    data.end_of_input = last ? 1 : 0;
    float chunk[1024];
    for (;;) {
      data.data_out = chunk;
      data.output_frames = static_cast<long>(sizeof chunk / sizeof chunk[0]);
      const int error = src_process(state_, &data);
      if (error != 0) throw ToolError(std::string("resampling failed: ") + src_strerror(error), kExitFailure);
      out.insert(out.end(), chunk, chunk + data.output_frames_gen);
      data.data_in += data.input_frames_used;
      data.input_frames -= data.input_frames_used;
      if (data.input_frames == 0 && (data.output_frames_gen == 0 || !last) &&
          data.output_frames_gen < data.output_frames)
        break;
    }
  }

 private:
  double ratio_;
  SRC_STATE* state_ = nullptr;
};

}  // namespace

std::unique_ptr<StreamResampler> MakeStreamResampler(double rate) { return std::make_unique<SampleRateResampler>(rate); }

}  // namespace tobrin_cli
