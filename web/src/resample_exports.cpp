// The audio worklet's rate converter, for a context that does not run at
// the machine's rate: the converter that the tool's playback and the LV2
// plugins use, fed with the machine samples the worklet renders, left and
// right (each channel converted on its own, as the kit instrument's). The
// worklet pushes samples a quantum at a time until the next quantum of
// frames can be written, then renders that quantum. Only creation
// allocates; the other calls are safe on the audio thread.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "resample/machine_rate_converter.h"

namespace {

constexpr uint32_t kQuantum = 128;         // one audio worklet quantum
constexpr uint32_t kHeldCapacity = 4096;   // machine samples pushed, not yet read
constexpr uint32_t kChannels = 2;          // left, right

// The machine samples as the worklet pushes them; the converter reads them
// in order. Reading past what was pushed gives zeros (the worklet pushes
// ahead, so it never happens).
class PushedSamples final : public tobrin::resample::MachineSource {
 public:
  // A quantum of left samples, then a quantum of right samples.
  float* Input() { return input_; }
  // Appends the first `count` samples of each channel of Input(); false
  // when they do not fit.
  bool Push(uint32_t count) {
    if (count > kQuantum || held_ + count > kHeldCapacity) return false;
    for (uint32_t n = 0; n < count; ++n)
      for (uint32_t c = 0; c < kChannels; ++c)
        ring_[((start_ + held_ + n) % kHeldCapacity) * kChannels + c] = input_[c * kQuantum + n];
    held_ += count;
    pushed_ += count;
    return true;
  }
  int64_t Pushed() const { return pushed_; }

  int64_t NextChangeTime() const override { return kNoChange; }
  void ApplyNextChange() override {}
  void RenderSamples(float* out, uint32_t count) override {
    const uint32_t available = std::min(count, held_);
    for (uint32_t n = 0; n < available; ++n)
      for (uint32_t c = 0; c < kChannels; ++c)
        out[n * kChannels + c] = ring_[((start_ + n) % kHeldCapacity) * kChannels + c];
    std::fill(out + available * kChannels, out + count * kChannels, 0.0f);
    start_ = (start_ + available) % kHeldCapacity;
    held_ -= available;
  }
  bool Stopped() const override { return false; }

 private:
  float input_[kQuantum * kChannels] = {};
  float ring_[kHeldCapacity * kChannels] = {};
  uint32_t start_ = 0;
  uint32_t held_ = 0;
  int64_t pushed_ = 0;
};

}  // namespace

namespace tobrin::studio {

struct StudioResampler {
  PushedSamples samples;
  std::unique_ptr<resample::MachineRateConverter> converter;
  float output[kQuantum * kChannels] = {};  // a quantum of left frames, then of right frames
  int64_t written = 0;  // frames since creation
};

}  // namespace tobrin::studio

using tobrin::studio::StudioResampler;

extern "C" {

// A converter from the machine's rate to `rate` Hz (left and right), or null
// where the converter refuses the rate. Called before audio starts.
EMSCRIPTEN_KEEPALIVE StudioResampler* studio_resampler_create(double rate) {
  std::unique_ptr<StudioResampler> resampler(new (std::nothrow) StudioResampler);
  if (!resampler) return nullptr;
  resampler->converter = tobrin::resample::MachineRateConverter::Create(rate, kChannels, resampler->samples, false);
  if (!resampler->converter) return nullptr;
  return resampler.release();
}

EMSCRIPTEN_KEEPALIVE void studio_resampler_destroy(StudioResampler* resampler) { delete resampler; }

// Where the worklet writes up to one quantum of machine samples to push:
// left at [0, 128), right at [128, 256).
EMSCRIPTEN_KEEPALIVE float* studio_resampler_input(StudioResampler* resampler) { return resampler->samples.Input(); }

// Appends the first `count` (at most one quantum) samples of each channel of the input; 0
// when they do not fit, which a worklet that pushes only on demand never sees.
EMSCRIPTEN_KEEPALIVE int32_t studio_resampler_push(StudioResampler* resampler, uint32_t count) {
  return resampler->samples.Push(count) ? 1 : 0;
}

// Whether `frames` more frames can be written from the samples pushed so far.
EMSCRIPTEN_KEEPALIVE int32_t studio_resampler_ready(StudioResampler* resampler, uint32_t frames) {
  return resampler->converter->FramesReadableFrom(resampler->samples.Pushed()) >= resampler->written + frames ? 1
                                                                                                              : 0;
}

// Writes the next `frames` (at most one quantum) frames and returns where
// they are: left at [0, frames), right at [128, 128 + frames); only once
// studio_resampler_ready says so.
EMSCRIPTEN_KEEPALIVE float* studio_resampler_render(StudioResampler* resampler, uint32_t frames) {
  frames = std::min(frames, kQuantum);
  float* const outs[kChannels] = {resampler->output, resampler->output + kQuantum};
  resampler->converter->RenderPlanar(outs, frames);
  resampler->written += frames;
  return resampler->output;
}

// Frames written since creation.
EMSCRIPTEN_KEEPALIVE double studio_resampler_written(const StudioResampler* resampler) {
  return static_cast<double>(resampler->written);
}

// The first frame at or after machine sample `sample` (counted from creation).
EMSCRIPTEN_KEEPALIVE double studio_resampler_frame_of(const StudioResampler* resampler, double sample) {
  return static_cast<double>(resampler->converter->Clock().FramesBefore(static_cast<int64_t>(sample)));
}

}  // extern "C"
