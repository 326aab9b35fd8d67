// The bundle's Turtle descriptions, written from the parameter table and the
// presets: manifest.ttl, tobrin.ttl (the plugin) and presets.ttl.
#pragma once

#include <string>
#include <vector>

#include "lv2/preset_file.h"

namespace tobrin::lv2 {

// manifest.ttl: the plugin and every preset, pointing at their files.
std::string ManifestTtl(const std::vector<PresetSettings>& presets);

// tobrin.ttl: the plugin's ports, features and extension data.
std::string PluginTtl();

// presets.ttl: each preset with a value for every control port; a control
// the preset does not set takes its parameter's default.
std::string PresetsTtl(const std::vector<PresetSettings>& presets);

// The plugins' lv2:minorVersion and lv2:microVersion statements: the
// project's minor and patch numbers (its major number stays in the URI).
std::string VersionTtl();

// The URI of the preset called `name` (percent-encoded into the URI).
std::string PresetUri(const std::string& name);

}  // namespace tobrin::lv2
