/*
 * Works by pull: Render asks libsamplerate for output, and libsamplerate calls SupplyInput
 * whenever it needs more machine samples. Schedule places changes on the machine's time line, and
 * SupplyInput applies them once enginePosition_ reaches them. A change must therefore be scheduled
 * before the Render call that covers its frame.
 */
#include "lv2/rate_converter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "lv2/machine_driver.h"

namespace tobrin::lv2 {

namespace {

// libsamplerate's converter. Medium quality keeps aliasing far below the
// machine's noise floor at a modest cost.
constexpr int kConverterType = SRC_SINC_MEDIUM_QUALITY;
// The converter reads at most about this many machine samples past its
// output position at ratios of 1 and above (half its filter); below 1 the
// filter widens in proportion. Measured, with a margin.
constexpr double kFilterReach = 64.0;
constexpr int64_t kDelayMargin = 16;

}  // namespace

RateConverter::RateConverter(PercussionMachine& machine, double hostRate)
    : machine_(machine), ratio_(hostRate / kMachineRate) {
  // The resampler may have pulled a whole chunk plus its filter's reach beyond the output, so with
  // a shorter delay a change could arrive after its sample was rendered. At 22050 Hz the ratio is
  // 0.5, the reach 128, the delay 32 + 128 + 16 = 176 and the latency 88 host frames.
  const double reach = std::ceil(kFilterReach / std::min(ratio_, 1.0));
  delay_ = kSupplyChunk + static_cast<int64_t>(reach) + kDelayMargin;
  latencyFrames_ = static_cast<uint32_t>(std::lround(static_cast<double>(delay_) * ratio_));
}

std::unique_ptr<RateConverter> RateConverter::Create(PercussionMachine& machine, double hostRate) {
  // Written as a negation so that NaN is refused too.
  if (!(hostRate > 0.0)) return nullptr;
  if (src_is_valid_ratio(hostRate / kMachineRate) == 0) return nullptr;
  std::unique_ptr<RateConverter> converter(new (std::nothrow) RateConverter(machine, hostRate));
  if (!converter) return nullptr;
  int error = 0;
  converter->resampler_ = src_callback_new(&RateConverter::SupplyInput, kConverterType, 1, &error, converter.get());
  if (converter->resampler_ == nullptr) return nullptr;
  return converter;
}

RateConverter::~RateConverter() {
  if (resampler_ != nullptr) src_delete(resampler_);
}

void RateConverter::Reset() {
  src_reset(resampler_);
  enginePosition_ = 0;
  queue_.Clear();
}

void RateConverter::Schedule(int64_t hostFrame, ScheduledChange change) {
  // At 48000 Hz, host frame 100 becomes floor(91.875) = 91, and the delay of 112 makes it 203.
  const auto engineTime = static_cast<int64_t>(std::floor(static_cast<double>(hostFrame) / ratio_));
  change.engineTime = engineTime + delay_;
  if (queue_.Full()) {
    ApplyChange(machine_, change);
    return;
  }
  queue_.Push(change);
}

void RateConverter::Render(float* out, uint32_t count) {
  if (count == 0) return;
  const long produced = src_callback_read(resampler_, ratio_, static_cast<long>(count), out);
  // A short or failed read is filled up with silence.
  const auto written = static_cast<uint32_t>(std::clamp<long>(produced, 0, static_cast<long>(count)));
  std::fill(out + written, out + count, 0.0f);
}

long RateConverter::SupplyInput(void* self, float** data) {
  auto& converter = *static_cast<RateConverter*>(self);
  ChangeQueue& queue = converter.queue_;
  while (!queue.Empty() && queue.Front().engineTime <= converter.enginePosition_) {
    ApplyChange(converter.machine_, queue.Front());
    queue.Pop();
  }
  int64_t count = kSupplyChunk;
  // The loop above leaves only later changes, so count is at least 1; libsamplerate would take 0
  // as the end of the input. With the position at 192 and a change at 203, 11 samples are rendered
  // and the next callback applies the change first.
  if (!queue.Empty()) count = std::min(count, queue.Front().engineTime - converter.enginePosition_);
  RenderOrSilence(converter.machine_, converter.supplyBuffer_, static_cast<uint32_t>(count));
  converter.enginePosition_ += count;
  *data = converter.supplyBuffer_;
  return static_cast<long>(count);
}

}  // namespace tobrin::lv2
