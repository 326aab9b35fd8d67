// The text of a kit the kit window holds: a kit file (`tobrin-kit 1`) with
// each pad's sound written inline as the settings that differ from the
// parameter table's defaults, so that the tool, the plugin and the
// sequencer resolve exactly the values the window shows, whatever presets
// the kit it came from named.
#pragma once

#include <string>
#include <vector>

#include "lv2ui/kit_model.h"

namespace tobrin::ui {

// The kit file of `pads`, after a comment line `comment` (none when empty).
std::string KitText(const std::vector<KitPadInfo>& pads, const std::string& comment = "");

// "-2", "-2.5", "0.25": a value in hundredths as a kit file writes it.
std::string HundredthsText(int hundredths);

}  // namespace tobrin::ui
