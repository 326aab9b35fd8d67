// Where the shipped presets are, and the file a preset reference stands for
// (loading goes through the tool's document source, tool_documents.h).
#pragma once

#include <string>
#include <vector>

#include "cli/document_names.h"

namespace tobrin::cli {

// The folder of the shipped presets, ShippedPresetFolder() (for texts: ""
// when the tool cannot find its own location).
std::string PresetFolder();

// The names of the shipped presets, sorted. Throws ToolError (failure)
// when their folder cannot be read (an incomplete installation).
std::vector<std::string> ShippedPresetNames();

// The file a preset reference stands for ("-" is standard input): a reference that contains '/' or
// ends in ".preset" is a path (relative ones from `baseFolder`, "" for the
// current folder); any other is the name of a shipped preset,
// ShippedPresetFolder()/NAME.preset (which may throw ToolError).
std::string PresetPath(const std::string& reference, const std::string& baseFolder);

}  // namespace tobrin::cli
