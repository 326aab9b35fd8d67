/*
 * Parses preset text into a list of settings, one to a line, after a version line that must be the
 * first non-blank line. Parsing stops at the first error, and a parameter may be set only once.
 * Each setting keeps its place in the list, which the duplicate check uses to name the earlier
 * line.
 */
#include "document/preset_file.h"

#include <map>
#include <optional>
#include <utility>

#include "document/text_lines.h"

namespace tobrin::document {
namespace {

const char kVersionKeyword[] = "tobrin-preset";

// Checks the version line; returns an error or nothing.
std::optional<FileError> CheckVersionLine(const TextLine& line, const std::string& path) {
  const std::vector<Word> words = SplitWords(line.text);
  const std::string expected = std::string("expected the version line '") + kVersionKeyword + " " +
                               std::to_string(kPresetVersion) + "'";
  if (words.empty() || words[0].text != kVersionKeyword) return FileError{path, line.number, FirstColumn(line.text), expected};
  if (words.size() != 2) {
    // Points at the first extra word, or just past the keyword if the number is missing:
    // "tobrin-preset" at column 1 has 13 characters, which gives column 14.
    const int column = words.size() > 2 ? words[2].column : words[0].column + static_cast<int>(words[0].text.size());
    return FileError{path, line.number, column, expected};
  }
  if (words[1].text != std::to_string(kPresetVersion)) {
    return FileError{path, line.number, words[1].column,
                     "unsupported preset version '" + std::string(words[1].text) + "': this tobrin reads version " +
                         std::to_string(kPresetVersion)};
  }
  return std::nullopt;
}

}  // namespace

Parsed<Preset> ParsePreset(std::string_view text, const std::string& path) {
  Preset preset;
  bool versionSeen = false;
  // (name, occurrence) -> index of the setting that set it. A name without
  // a group means its first occurrence, so "F1" and "F1:1" are one parameter.
  std::map<std::pair<std::string, int>, std::size_t> earlierSetting;
  for (const TextLine& line : SplitLines(text)) {
    if (line.text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    if (!versionSeen) {
      if (auto error = CheckVersionLine(line, path)) return *error;
      versionSeen = true;
      continue;
    }
    const int column = FirstColumn(line.text);
    // Blank lines were skipped above, so there is a first word to look at.
    if (SplitWords(line.text)[0].text == kVersionKeyword)
      return FileError{path, line.number, column, "the version line may stand only once, before the settings"};
    // The text is cut at its first word, and the column is passed along so that errors still count
    // from the start of the line.
    Parsed<Setting> setting =
        ParseSetting(line.text.substr(static_cast<std::size_t>(column - 1)), path, line.number, column,
                     SettingSpacing::AroundEquals);
    if (!setting.Ok()) return setting.Error();
    const Setting& s = setting.Value();
    // Runs before push_back, so size() is the index this setting will get: the third setting
    // stores 2.
    const auto [earlier, isNew] =
        earlierSetting.emplace(std::make_pair(s.name, s.group == 0 ? 1 : s.group), preset.settings.size());
    if (!isNew) {
      const Setting& first = preset.settings[earlier->second];
      // Both spellings are shown if they differ, as when "F1:1" follows "F1".
      return FileError{path, line.number, column,
                       "'" + s.Label() + "' is already set on line " + std::to_string(first.line) +
                           (first.group != s.group ? " (as '" + first.Label() + "')" : "")};
    }
    // Moved only now, because s refers to the same object and is used above.
    preset.settings.push_back(std::move(setting.Value()));
  }
  if (!versionSeen) {
    return FileError{path, 0, 0,
                     std::string("empty preset: expected the version line '") + kVersionKeyword + " " +
                         std::to_string(kPresetVersion) + "'"};
  }
  return preset;
}

}  // namespace tobrin::document
