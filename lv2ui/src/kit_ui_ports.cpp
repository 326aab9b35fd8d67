/*
 * Looks up which ports the kit window talks to by the exact URI of its plugin, giving nothing for
 * a URI outside the variant table.
 */
#include "lv2ui/kit_ui_ports.h"

#include "lv2/kit_variant.h"

namespace tobrin::ui {

std::optional<KitUiPorts> KitUiPortsFor(std::string_view pluginUri) {
  for (const lv2::KitVariant* variant : lv2::kKitVariants) {
    if (pluginUri != variant->uri) continue;
    const lv2::KitPortLayout& ports = variant->ports;
    return KitUiPorts{ports.control, ports.notify, ports.firstLevel, ports.firstPan, static_cast<uint32_t>(lv2::kKitPads)};
  }
  return std::nullopt;
}

}  // namespace tobrin::ui
