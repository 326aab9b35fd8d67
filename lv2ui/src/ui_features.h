// What the binary's UIs read from their host's features: a feature's
// data, the host's scale factor, the toolkit's.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace tobrin::ui {

inline const void* Feature(const LV2_Feature* const* features, const char* uri) {
  for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
    if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

// The host's ui:scaleFactor option; 0 when it gives none.
inline double HostScaleFactor(const LV2_Options_Option* options, const LV2_URID_Map* map) {
  if (options == nullptr) return 0.0;
  const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID atomFloat = map->map(map->handle, LV2_ATOM__Float);
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->key == key && o->type == atomFloat && o->size == sizeof(float) && o->value != nullptr) {
      const float factor = *static_cast<const float*>(o->value);
      if (std::isfinite(factor) && factor >= 1.0f && factor <= 8.0f) return factor;
    }
  }
  return 0.0;
}

// The scale GTK hosts draw at (GDK_SCALE, a whole factor) for hosts that
// give no scale factor; 1 without it.
inline double ToolkitScaleFactor() {
  const char* text = std::getenv("GDK_SCALE");
  if (text == nullptr) return 1.0;
  const int factor = std::atoi(text);
  return factor >= 1 && factor <= 4 ? factor : 1.0;
}

// The kit window's descriptor for the kit plugin lv2::kKitVariants[variant],
// or null past the last (kit_ui_descriptor.cpp).
const LV2UI_Descriptor* KitUiDescriptor(std::size_t variant);

}  // namespace tobrin::ui
