#include "cli/preset_lookup.h"

#include <filesystem>

#include "cli/text_file.h"
#include "document/file_reference.h"
#include "cli/tool_error.h"

namespace tobrin_cli {

std::string PresetFolder() { return TOBRIN_PRESET_FOLDER; }

std::string PresetPath(const std::string& reference, const std::string& baseFolder) {
  if (!IsFilePath(reference, ".preset")) return PresetFolder() + "/" + reference + ".preset";
  if (reference.front() == '/' || baseFolder.empty()) return reference;
  return (std::filesystem::path(baseFolder) / reference).string();
}

LoadedPreset LoadPreset(const std::string& reference, const std::string& baseFolder) {
  LoadedPreset loaded;
  loaded.path = PresetPath(reference, baseFolder);
  std::string text;
  try {
    text = ReadTextFile(loaded.path);
  } catch (const ToolError& error) {
    if (reference.find('/') == std::string::npos && loaded.path.rfind(PresetFolder(), 0) == 0)
      throw ToolError(std::string(error.what()) + " (no shipped preset '" + reference + "')", kExitFailure);
    throw;
  }
  Parsed<Preset> parsed = ParsePreset(text, loaded.path);
  if (!parsed.Ok()) throw ToolError(parsed.Error().Text(), kExitFailure);
  loaded.preset = std::move(parsed.Value());
  return loaded;
}

}  // namespace tobrin_cli
