#include "lv2ui/kit_ui_ports.h"

#include "lv2/kit_plugin_uris.h"
#include "lv2/kit_port_layout.h"

namespace tobrin::ui {

std::optional<KitUiPorts> KitUiPortsFor(std::string_view pluginUri) {
  if (pluginUri == lv2::kKitPluginUri) {
    return KitUiPorts{lv2::kKitControlPort, lv2::kKitNotifyPort, lv2::kKitFirstLevelPort, lv2::kKitFirstPanPort,
                      static_cast<uint32_t>(lv2::kKitPads)};
  }
  return std::nullopt;
}

}  // namespace tobrin::ui
