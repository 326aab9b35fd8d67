// Renders one note the way a tracker host plays a single hit.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/document_names.h"
#include "machine_host/machine_host.h"

namespace tobrin_cli {

// Samples per Render call.
inline constexpr int32_t kRenderBlock = 256;

struct RenderedSound {
  std::vector<float> samples;  // mono, 16-bit scale, 44100 Hz
  bool cut = false;            // stopped by the length limit while still sounding
};

// Creates an instance, calls Setup, writes `values` with Trigger = `volume`
// into one block, applies it, clears the block and renders in calls of
// kRenderBlock samples until Render returns false or `maxSamples` samples
// are written (the last call is shortened to end there).
RenderedSound RenderNote(machine_host::Module& module, const ParameterValues& values, int volume, int64_t maxSamples);

}  // namespace tobrin_cli
