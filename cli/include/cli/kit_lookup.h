// Finds and loads kits by name or by file path, with each pad's start
// values resolved against a parameter list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/document_names.h"
#include "document/kit_file.h"

namespace tobrin_cli {

// The folder of the shipped kits (the source tree's kits/).
std::string KitFolder();

// The file a kit reference stands for: a reference that contains '/' or
// ends in ".kit" is a path (relative ones from `baseFolder`, "" for the
// current folder); any other is the name of a shipped kit, KitFolder()/NAME.kit.
std::string KitPath(const std::string& reference, const std::string& baseFolder);

struct LoadedKit {
  std::string path;
  std::string name;                      // the file's name without ".kit"
  Kit kit;
  std::vector<ParameterValues> padValues;  // per pad: defaults, preset, settings
  std::vector<std::string> presetPaths;    // every preset file the pads read, once each
};

// Reads and parses the kit `reference` stands for, loading each pad's
// preset (relative paths from the kit's folder) and resolving its settings.
// Throws ToolError (failure) with path, line and column.
LoadedKit LoadKit(const std::string& reference, const std::string& baseFolder, const ParameterList& parameters);

// Loads the kit that `pattern` names (relative paths from `folder`, the
// pattern's) and binds its pads to the pattern's rows; nothing when the
// pattern names no kit. Throws ToolError (failure) with path, line and column.
std::optional<LoadedKit> LoadPatternKit(Pattern& pattern, const std::string& patternPath, const std::string& folder,
                                        const ParameterList& parameters);

}  // namespace tobrin_cli
