#include "lv2/output_level.h"

#include <algorithm>

namespace tobrin::lv2 {

void OutputLevel::SetLevel(float levelDb, bool immediately) {
  if (levelDb != levelDb_) {
    levelDb_ = levelDb;
    target_ = LevelGain(levelDb);
    remaining_ = rampFrames_;
    step_ = (gain_ - target_) / static_cast<float>(rampFrames_);
  }
  if (immediately) {
    gain_ = target_;
    remaining_ = 0;
  }
}

void OutputLevel::Apply(float* out, uint32_t count) {
  uint32_t i = 0;
  for (; i < count && remaining_ > 0; ++i) {
    --remaining_;
    // From the target back, so that no rounding accumulates over the ramp.
    gain_ = target_ + step_ * static_cast<float>(remaining_);
    out[i] *= gain_;
  }
  if (gain_ == 1.0f) return;
  for (; i < count; ++i) out[i] *= gain_;
}

}  // namespace tobrin::lv2
