// The machine's own output for a scenario, rendered at 44100 Hz straight
// from the engine (tobrin_core), without the plugin: the values every
// control holds at frame 0 are applied first, then each change and note at
// its frame, a change before a note in the same frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lv2/port_layout.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {

std::array<int32_t, lv2::kControlCount> DefaultControls();

std::vector<float> ReferenceRender(int64_t frameCount, const std::array<int32_t, lv2::kControlCount>& controls,
                                   const std::vector<MidiAt>& events, const std::vector<ControlAt>& changes = {});

}  // namespace tobrin::lv2_test
