// The machine's own output for a scenario, rendered at 44100 Hz straight
// from the engine (tobrin_core), without the plugin: the values every
// control holds at frame 0 are applied first, then each change and note at
// its frame, a change before a note in the same frame. The samples come
// scaled by 2^-15 (exact), from the machine's 16-bit scale to full scale 1.0
// as the plugin delivers them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lv2/port_layout.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {

// The plugin's output scale: the machine's 32768 is the host's 1.0.
inline constexpr float kFullScale = 32768.0f;

std::array<int32_t, lv2::kControlCount> DefaultControls();

std::vector<float> ReferenceRender(int64_t frameCount, const std::array<int32_t, lv2::kControlCount>& controls,
                                   const std::vector<MidiAt>& events, const std::vector<ControlAt>& changes = {});

}  // namespace tobrin::lv2_test
