#include "lv2/preset_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "document/setting_resolver.h"
#include "document/preset_file.h"

namespace tobrin::lv2 {

namespace {

// Throws the PresetError for `error`, in the compiler's style so that build
// logs and editors point at the place.
[[noreturn]] void Fail(tobrin::document::FileError error) {
  error.message = "error: " + error.message;
  throw PresetError(error.Text());
}

}  // namespace

PresetSettings ParsePreset(std::string_view text, const std::string& fileName, std::string name) {
  const tobrin::document::Parsed<tobrin::document::Preset> parsed = tobrin::document::ParsePreset(text, fileName);
  if (!parsed.Ok()) Fail(parsed.Error());
  const auto resolved = tobrin::document::ResolveSettings(tobrin::document::TableParameters(), parsed.Value().settings, fileName);
  if (!resolved.Ok()) Fail(resolved.Error());
  PresetSettings preset;
  preset.name = std::move(name);
  // The parser lets each parameter be set once, so no value replaces another.
  for (const tobrin::document::ResolvedSetting& setting : resolved.Value())
    preset.values[static_cast<std::size_t>(setting.index)] = static_cast<int32_t>(setting.value);
  return preset;
}

PresetSettings ReadPresetFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw PresetError(path + ": error: cannot read the file");
  std::ostringstream contents;
  contents << file.rdbuf();
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 7 && name.compare(name.size() - 7, 7, ".preset") == 0) name.resize(name.size() - 7);
  return ParsePreset(contents.str(), path, std::move(name));
}

}  // namespace tobrin::lv2
