// Where the tool finds its module, its shipped presets and kits when no path is
// given: relative to its own location, so that it works from any current
// folder and needs no source or build tree once installed.
#pragma once

#include <filesystem>
#include <string>

namespace tobrin::cli {

// The folder above the tool's own folder, found through /proc/self/exe: the
// install prefix for an installed tool (<prefix>/bin/tobrin), the build
// folder for a built one (<build>/cli/tobrin, where the build mirrors the
// installed layout). Throws ToolError when /proc/self/exe cannot be read.
std::filesystem::path ToolPrefix();

// <prefix>/lib/tobrin/quor tobrin.so. Throws as ToolPrefix does.
std::string DefaultModulePath();

// <prefix>/share/tobrin/presets. Throws as ToolPrefix does.
std::string ShippedPresetFolder();

// <prefix>/share/tobrin/kits. Throws as ToolPrefix does.
std::string ShippedKitFolder();

}  // namespace tobrin::cli
