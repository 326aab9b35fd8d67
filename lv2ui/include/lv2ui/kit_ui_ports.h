// The ports the kit window speaks to, by the plugin it is opened for: the
// atom control input (notes, patch:Set), the notify output, and each pad's
// level and pan controls. Plugins of the kit family differ in their port
// layouts; the window reads its ports from here only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tobrin::ui {

struct KitUiPorts {
  uint32_t control = 0;     // atom input: MIDI and patch:Set
  uint32_t notify = 0;      // atom output: the kit, load errors, activity
  uint32_t firstLevel = 0;  // pad p's level port is firstLevel + p
  uint32_t firstPan = 0;    // pad p's pan port is firstPan + p
  uint32_t pads = 0;        // how many pads have level and pan ports
};

// The ports of the kit plugin `pluginUri`; nothing for a plugin the kit
// window does not serve.
std::optional<KitUiPorts> KitUiPortsFor(std::string_view pluginUri);

}  // namespace tobrin::ui
