// Offline note renders, as `tobrin render` renders one note.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

#include "engine/engine.h"
#include "params/parameter_table.h"
#include "studio_results.h"
#include "studio_voice.h"

namespace {

constexpr int32_t kRenderBlock = 256;  // the block `tobrin render` renders in

}  // namespace

extern "C" {

// Renders one note of `values` at `volume` as `tobrin render` does (blocks
// of 256 samples until Render returns false, at most `maxSamples`) into
// studio_samples(); returns the sample count.
EMSCRIPTEN_KEEPALIVE int32_t studio_render(const int32_t* values, int32_t volume, int32_t maxSamples) {
  std::vector<float>& samples = tobrin::studio::RenderedSamples();
  samples.clear();
  samples.reserve(static_cast<std::size_t>(std::max(maxSamples, 0)));  // one allocation, no copies
  tobrin::studio::StudioVoice note;
  tobrin::studio::WriteValues(note.block, values);
  WriteParameter(note.block, tobrin::kTriggerIndex, static_cast<uint32_t>(volume));
  note.Apply();
  float block[kRenderBlock];
  while (static_cast<int32_t>(samples.size()) < maxSamples) {
    const int32_t count = std::min(kRenderBlock, maxSamples - static_cast<int32_t>(samples.size()));
    if (!tobrin::RenderVoice(note.voice, block, count)) break;
    samples.insert(samples.end(), block, block + count);
  }
  return static_cast<int32_t>(samples.size());
}

}  // extern "C"
