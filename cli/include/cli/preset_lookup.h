// Finds and loads presets by name or by file path.
#pragma once

#include <string>

#include "cli/document_names.h"

namespace tobrin_cli {

// The folder of the shipped presets, ShippedPresetFolder() (for texts: ""
// when the tool cannot find its own location).
std::string PresetFolder();

// The file a preset reference stands for: a reference that contains '/' or
// ends in ".preset" is a path (relative ones from `baseFolder`, "" for the
// current folder); any other is the name of a shipped preset,
// ShippedPresetFolder()/NAME.preset (which may throw ToolError).
std::string PresetPath(const std::string& reference, const std::string& baseFolder);

struct LoadedPreset {
  std::string path;
  Preset preset;
};

// Reads and parses the preset `reference` stands for. Throws ToolError
// (failure) for a missing file or a parse error, with path, line and column.
LoadedPreset LoadPreset(const std::string& reference, const std::string& baseFolder);

}  // namespace tobrin_cli
