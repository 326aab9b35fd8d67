// Finds and loads kits by name or by file path, with each pad's start
// values resolved against a parameter list.
#pragma once

#include <string>

#include "cli/document_names.h"
#include "document/sound_resolution.h"

namespace tobrin::cli {

// The folder of the shipped kits (the source tree's kits/; "" when the
// tool cannot find its own location).
std::string KitFolder();

using LoadedKit = tobrin::document::ResolvedKit;

// Reads and parses the kit `reference` stands for (a path, relative ones
// from `baseFolder`, or a shipped kit's name), loading each pad's preset
// (relative paths from the kit's folder) and resolving its settings.
// Throws ToolError (failure) with path, line and column.
LoadedKit LoadKit(const std::string& reference, const std::string& baseFolder, const ParameterList& parameters);

}  // namespace tobrin::cli
