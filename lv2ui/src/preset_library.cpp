#include "lv2ui/preset_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "document/preset_file.h"
#include "document_files/bounded_file.h"
#include "document/setting_resolver.h"

namespace tobrin::ui {

namespace {

namespace doc = tobrin::document;
namespace fs = std::filesystem;

constexpr std::size_t kLongestName = 64;
constexpr std::size_t kLargestPresetFile = 1024 * 1024;  // a preset holds at most 24 short lines
constexpr const char* kExtension = ".preset";

PresetEntry ReadEntry(const fs::path& path, bool user) {
  PresetEntry entry;
  entry.path = path.string();
  entry.name = path.stem().string();
  entry.user = user;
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

void ReadFolder(const std::string& folder, bool user, std::vector<PresetEntry>& entries) {
  if (folder.empty()) return;
  std::error_code error;
  std::vector<fs::path> paths;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == kExtension && it->is_regular_file(error)) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) entries.push_back(ReadEntry(path, user));
}

bool NameIsValid(const std::string& name) {
  if (name.empty() || name.size() > kLongestName || name.front() == ' ' || name.back() == ' ') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' ';
  });
}

}  // namespace

std::string UserPresetFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/tobrin/presets";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/tobrin/presets";
  return "";
}

PresetLibrary::PresetLibrary(std::string shippedFolder, std::string userFolder)
    : shippedFolder_(std::move(shippedFolder)), userFolder_(std::move(userFolder)) {
  Reload();
}

void PresetLibrary::Reload() {
  entries_.clear();
  ReadFolder(shippedFolder_, false, entries_);
  ReadFolder(userFolder_, true, entries_);
}

std::optional<std::string> PresetLibrary::Save(const std::string& name, const doc::ParameterValues& values) {
  if (userFolder_.empty()) return "no user preset folder (neither XDG_DATA_HOME nor HOME is set)";
  if (!NameIsValid(name))
    return "a preset name holds letters, digits, '-', '_' and inner spaces, at most 64 characters";
  std::error_code error;
  fs::create_directories(userFolder_, error);
  if (error) return userFolder_ + ": " + error.message();
  const std::string target = userFolder_ + "/" + name + kExtension;
  const std::string temporary = userFolder_ + "/." + name + kExtension + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << doc::PresetText(doc::TableParameters(), values, "Saved from the Tobrin window");
    file.close();
    if (!file) {
      const std::string reason = std::strerror(errno);
      fs::remove(temporary, error);
      return target + ": " + reason;
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    const std::string reason = error.message();
    fs::remove(temporary, error);
    return target + ": " + reason;
  }
  Reload();
  return std::nullopt;
}

}  // namespace tobrin::ui
