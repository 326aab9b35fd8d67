// The URIs under which the instrument is known to hosts. The plugin URI is
// part of every saved session and preset that refers to the instrument, so
// it never changes.
#pragma once

namespace tobrin::lv2 {

inline constexpr const char* kPluginUri = "urn:tobrin:lv2:tobrin";
// State keys are kPluginUri + "#" + port symbol; presets kPluginUri + "#preset-" + name.
inline constexpr const char* kStateKeySeparator = "#";
inline constexpr const char* kPresetUriInfix = "#preset-";
// The plugin binary inside the bundle, and the bundle's own name.
inline constexpr const char* kBinaryName = "tobrin.so";
inline constexpr const char* kBundleName = "tobrin.lv2";
// The instrument's own window (an X11 UI) and its binary in the bundle.
inline constexpr const char* kUiUri = "urn:tobrin:lv2:tobrin#ui";
inline constexpr const char* kUiBinaryName = "tobrin_ui.so";
// A feature a host may pass at instantiation to turn the silence shortcut
// off (the machine and the resampler then run on silence too), for
// comparing the two outputs.
inline constexpr const char* kFullRenderFeatureUri = "urn:tobrin:lv2:tobrin#full-render";

}  // namespace tobrin::lv2
