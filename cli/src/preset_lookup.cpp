/*
 * Finds preset files: it lists the shipped presets by name and turns a preset reference into a
 * path. A reference is standard input, a file path or a bare name, and bare names are looked up in
 * the shipped folder.
 */
#include "cli/preset_lookup.h"

#include <algorithm>
#include <filesystem>

#include "cli/module_location.h"
#include "cli/text_file.h"
#include "document/file_reference.h"
#include "cli/tool_error.h"

namespace tobrin::cli {

std::string PresetFolder() {
  try {
    return ShippedPresetFolder();
  } catch (const ToolError&) {
    return {};  // PresetPath reports the reason
  }
}

std::vector<std::string> ShippedPresetNames() {
  const std::string folder = PresetFolder();
  std::error_code error;
  // The error_code form does not throw on opening, so the failure can be reported with the folder
  // and a hint.
  std::filesystem::directory_iterator entries(folder, error);
  if (error)
    throw ToolError("cannot read the folder of the shipped presets '" + folder + "': " + error.message() +
                        " (an incomplete installation; give the preset as a file path)",
                    kExitFailure);
  std::vector<std::string> names;
  for (const auto& entry : entries)
    if (entry.path().extension() == ".preset") names.push_back(entry.path().stem().string());
  // Directory order is unspecified; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string PresetPath(const std::string& reference, const std::string& baseFolder) {
  if (reference == kStandardInput) return reference;
  if (!IsFilePath(reference, ".preset")) return PresetFolder() + "/" + reference + ".preset";
  // Absolute paths stay as they are. Relative ones are taken from the base folder if there is one:
  // `a/b.preset` with base `kits` gives `kits/a/b.preset`.
  if (reference.front() == '/' || baseFolder.empty()) return reference;
  return (std::filesystem::path(baseFolder) / reference).string();
}

}  // namespace tobrin::cli
