#include "cli/kit_lookup.h"

#include <filesystem>
#include <map>

#include "cli/command_support.h"
#include "cli/module_location.h"
#include "cli/preset_lookup.h"
#include "cli/text_file.h"
#include "document/file_reference.h"
#include "cli/tool_error.h"

namespace tobrin_cli {

std::string KitFolder() {
  try {
    return ShippedKitFolder();
  } catch (const ToolError&) {
    return {};  // LoadKit reports the reason when the file is not there
  }
}

std::string KitPath(const std::string& reference, const std::string& baseFolder) {
  if (!IsFilePath(reference, ".kit")) return KitFolder() + "/" + reference + ".kit";
  if (reference.front() == '/' || baseFolder.empty()) return reference;
  return (std::filesystem::path(baseFolder) / reference).string();
}

LoadedKit LoadKit(const std::string& reference, const std::string& baseFolder, const ParameterList& parameters) {
  LoadedKit loaded;
  loaded.path = KitPath(reference, baseFolder);
  loaded.name = std::filesystem::path(loaded.path).stem().string();
  std::string text;
  try {
    text = ReadTextFile(loaded.path);
  } catch (const ToolError& error) {
    if (reference.find('/') == std::string::npos && loaded.path.rfind(KitFolder(), 0) == 0)
      throw ToolError(std::string(error.what()) + " (no shipped kit '" + reference + "')", kExitFailure);
    throw;
  }
  const std::string folder = std::filesystem::path(loaded.path).parent_path().string();
  std::map<std::string, LoadedPreset> presets;
  const KitPresetCheck check = [&](const std::string& preset) -> std::optional<std::string> {
    if (presets.count(preset) != 0) return std::nullopt;
    try {
      presets.emplace(preset, LoadPreset(preset, folder));
    } catch (const ToolError& error) {
      return std::string(error.what());
    }
    return std::nullopt;
  };
  Parsed<Kit> parsed = ParseKit(text, loaded.path, check);
  if (!parsed.Ok()) throw ToolError(parsed.Error().Text(), kExitFailure);
  loaded.kit = std::move(parsed.Value());
  for (const auto& entry : presets) loaded.presetPaths.push_back(entry.second.path);
  for (const KitPad& pad : loaded.kit.pads) {
    ParameterValues values = DefaultValues(parameters);
    if (!pad.preset.empty()) {
      const LoadedPreset& preset = presets.at(pad.preset);
      ApplySettings(values, ResolveOrThrow(parameters, preset.preset.settings, preset.path, kExitFailure));
    }
    ApplySettings(values, ResolveOrThrow(parameters, pad.settings, loaded.path, kExitFailure));
    loaded.padValues.push_back(std::move(values));
  }
  return loaded;
}

std::optional<LoadedKit> LoadPatternKit(Pattern& pattern, const std::string& patternPath, const std::string& folder,
                                        const ParameterList& parameters) {
  if (pattern.kit.empty()) return std::nullopt;
  std::optional<LoadedKit> loaded;
  try {
    loaded = LoadKit(pattern.kit, folder, parameters);
  } catch (const ToolError& error) {
    throw ToolError(patternPath + ":" + std::to_string(pattern.kitLine) + ":" + std::to_string(pattern.kitColumn) +
                        ": kit '" + pattern.kit + "': " + error.what(),
                    kExitFailure);
  }
  if (auto error = BindKit(pattern, loaded->kit, patternPath)) throw ToolError(error->Text(), kExitFailure);
  return loaded;
}

}  // namespace tobrin_cli
