// What the binary's UIs share as LV2 UIs: what they read from their host's
// features, and the idle, resize and probe interfaces over their window.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "lv2ui/ui_probe.h"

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

// What a UI takes from its host when it is made.
struct HostFeatures {
  const LV2_URID_Map* map = nullptr;  // never null
  unsigned long parent = 0;           // the host's window; 0 for none
  double scale = 1.0;                 // the host's scale factor, else the toolkit's
  // Asks the host for a window size in pixels; empty when the host cannot
  // be asked.
  std::function<void(int width, int height)> requestSize;
  std::string bundle;  // the bundle's folder with a '/' at its end; "" for none

  // The folder `name` in the bundle; "" without a bundle.
  std::string BundleFolder(const char* name) const { return bundle.empty() ? "" : bundle + name; }
};

// The host's features for a UI of the bundle at `bundlePath` (may be
// null); nothing when the host gives no urid:map.
inline std::optional<HostFeatures> ReadHostFeatures(const LV2_Feature* const* features, const char* bundlePath) {
  HostFeatures host;
  host.map = static_cast<const LV2_URID_Map*>(Feature(features, LV2_URID__map));
  if (host.map == nullptr) return std::nullopt;
  const auto* resize = static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize));
  const auto* options = static_cast<const LV2_Options_Option*>(Feature(features, LV2_OPTIONS__options));
  host.parent = reinterpret_cast<uintptr_t>(Feature(features, LV2_UI__parent));
  const double hostScale = HostScaleFactor(options, host.map);
  host.scale = hostScale > 0.0 ? hostScale : ToolkitScaleFactor();
  // A GTK host scales the size asked for itself; sizes are asked for in its units then.
  const int sizeDivisor = hostScale > 0.0 ? 1 : static_cast<int>(host.scale);
  if (resize != nullptr && resize->ui_resize != nullptr) {
    host.requestSize = [resize, sizeDivisor](int width, int height) {
      resize->ui_resize(resize->handle, width / sizeDivisor, height / sizeDivisor);
    };
  }
  host.bundle = bundlePath != nullptr ? bundlePath : "";
  if (!host.bundle.empty() && host.bundle.back() != '/') host.bundle += '/';
  return host;
}

// The interfaces every UI offers over its `Instance`, whose `window` has
// Idle(), Resize(), DrawnPicture() and RedrawCount(); the probe's other
// parts are the UI's own.
template <class Instance>
struct UiInterfaces {
  static Instance& Of(void* handle) { return *static_cast<Instance*>(handle); }
  static void Cleanup(LV2UI_Handle handle) { delete static_cast<Instance*>(handle); }
  static int Idle(LV2UI_Handle handle) { return Of(handle).window->Idle(); }
  static int HostResized(LV2UI_Feature_Handle handle, int width, int height) {
    Of(handle).window->Resize(width, height);
    return 0;
  }
  static const float* DrawnSamples(void* handle, std::size_t* count) {
    const auto& samples = Of(handle).window->DrawnPicture().samples;
    *count = samples.size();
    return samples.data();
  }
  static uint64_t RedrawCount(void* handle) { return Of(handle).window->RedrawCount(); }

  // The idle and resize interfaces and `probe` by their URIs; null for any other.
  static const void* ExtensionData(const char* uri, const UiProbe& probe) {
    static const LV2UI_Idle_Interface idle{Idle};
    static const LV2UI_Resize resize{nullptr, HostResized};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idle;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resize;
    if (std::strcmp(uri, kUiProbeUri) == 0) return &probe;
    return nullptr;
  }
};

// The kit window's descriptor for the kit plugin lv2::kKitVariants[variant],
// or null past the last (kit_ui_descriptor.cpp).
const LV2UI_Descriptor* KitUiDescriptor(std::size_t variant);

}  // namespace tobrin::ui
