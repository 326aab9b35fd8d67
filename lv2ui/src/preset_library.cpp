/*
 * Builds the preset list from a shipped and a user folder and writes new presets to the user one.
 * Each file becomes an entry by being read, parsed, resolved against the parameter table and laid
 * over the default values. A file that fails any stage still gets an entry, which carries the
 * error text instead of being left out.
 */
#include "lv2ui/preset_library.h"

#include <filesystem>

#include "document/preset_file.h"
#include "document_files/bounded_file.h"
#include "document/setting_resolver.h"
#include "lv2ui/user_files.h"

namespace tobrin::ui {

namespace {

namespace doc = tobrin::document;
namespace fs = std::filesystem;

constexpr std::size_t kLargestPresetFile = 1024 * 1024;  // a preset holds at most 24 short lines
constexpr const char* kExtension = ".preset";

PresetEntry ReadEntry(const fs::path& path, bool user) {
  PresetEntry entry;
  entry.path = path.string();
  entry.name = path.stem().string();
  entry.user = user;
  // Defaults go in first, so an entry that fails below still holds a full set of values; callers
  // tell it apart by its non-empty error.
  entry.values = doc::DefaultValues(doc::TableParameters());
  const auto text = doc::ReadBoundedFile(entry.path, kLargestPresetFile);
  if (!text.Ok()) {
    entry.error = text.Error().Text();
    return entry;
  }
  const auto preset = doc::ParsePreset(text.Value(), entry.path);
  if (!preset.Ok()) {
    entry.error = preset.Error().Text();
    return entry;
  }
  const auto settings = doc::ResolveSettings(doc::TableParameters(), preset.Value().settings, entry.path);
  if (!settings.Ok()) {
    entry.error = settings.Error().Text();
    return entry;
  }
  doc::ApplySettings(entry.values, settings.Value());
  return entry;
}

}  // namespace

std::string UserPresetFolder() { return UserDataFolder("presets"); }

PresetLibrary::PresetLibrary(std::string shippedFolder, std::string userFolder)
    : shippedFolder_(std::move(shippedFolder)), userFolder_(std::move(userFolder)) {
  Reload();
}

// Rebuilds the whole list, so an entry index taken before the call may name another preset after
// it.
void PresetLibrary::Reload() {
  entries_.clear();
  for (const ListedFile& file : ListShippedAndUserFiles(shippedFolder_, userFolder_, kExtension))
    entries_.push_back(ReadEntry(file.path, file.user));
}

// Returns the reason as text on failure and nullopt on success. The reload after the write puts
// the new file in the list.
std::optional<std::string> PresetLibrary::Save(const std::string& name, const doc::ParameterValues& values) {
  if (userFolder_.empty()) return "no user preset folder (neither XDG_DATA_HOME nor HOME is set)";
  if (!UserFileNameIsValid(name)) return std::string("a preset name holds ") + kUserFileNameRule;
  if (auto error = WriteUserFile(userFolder_, name + kExtension,
                                 doc::PresetText(doc::TableParameters(), values, "Saved from the Tobrin window")))
    return error;
  Reload();
  return std::nullopt;
}

}  // namespace tobrin::ui
