// The URIs of the kit instrument, part of every session that uses it, so
// they never change.
#pragma once

#include "lv2/plugin_uris.h"

namespace tobrin::lv2 {

inline constexpr const char* kKitPluginUri = "urn:tobrin:lv2:kit";
// The kit file, a path property set with patch:Set as hosts do for sample files.
inline constexpr const char* kKitFileUri = "urn:tobrin:lv2:kit#kit-file";
// State keys: the kit file's text (so that a session plays the same kit on
// another machine) and its path.
inline constexpr const char* kKitTextKeyUri = "urn:tobrin:lv2:kit#kit-text";
inline constexpr const char* kKitPathKeyUri = "urn:tobrin:lv2:kit#kit-path";
inline constexpr const char* kKitBinaryName = kBinaryName;  // both instruments share the one binary
inline constexpr const char* kKitTtlName = "kit.ttl";
// Folders inside the bundle: the shipped presets that kits name, and the shipped kits.
inline constexpr const char* kBundlePresetFolder = "presets";
inline constexpr const char* kBundleKitFolder = "kits";

}  // namespace tobrin::lv2
