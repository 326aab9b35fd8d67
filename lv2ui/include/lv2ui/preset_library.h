// The presets the window offers: the shipped ones (the bundle's presets/
// folder) and the user's own (files in the tool's preset format in the user
// preset folder), each read with the document library as `tobrin` reads
// them. A file that does not read is listed with its message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/voice_values.h"

namespace tobrin::ui {

struct PresetEntry {
  std::string name;  // the file name without ".preset"
  std::string path;
  bool user = false;
  tobrin::document::ParameterValues values;  // every parameter, the defaults where the file sets none
  std::string error;                        // "path:line:column: ..." when the file did not read
};

// $XDG_DATA_HOME/tobrin/presets, or ~/.local/share/tobrin/presets; empty
// when neither variable is set.
std::string UserPresetFolder();

class PresetLibrary {
 public:
  // Reads the presets of `shippedFolder` and `userFolder` (either may be
  // empty or missing): shipped first, each group sorted by name.
  PresetLibrary(std::string shippedFolder, std::string userFolder);

  const std::vector<PresetEntry>& Entries() const { return entries_; }
  const std::string& UserFolder() const { return userFolder_; }

  // Reads both folders again.
  void Reload();

  // Writes `values` as the user preset `name` (letters, digits, '-', '_'
  // and spaces, at most 64 characters) into the user folder, creating it,
  // through a temporary file renamed into place; then reloads. The error
  // message on failure, nothing written.
  std::optional<std::string> Save(const std::string& name, const tobrin::document::ParameterValues& values);

 private:
  std::string shippedFolder_;
  std::string userFolder_;
  std::vector<PresetEntry> entries_;
};

}  // namespace tobrin::ui
