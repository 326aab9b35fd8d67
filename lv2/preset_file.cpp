/*
 * Turns preset text into values stored by parameter index. Reading a file loads it whole and hands
 * the text to the parser, which takes one line at a time: first the header, then settings, each
 * resolved against the parameter table and range-checked before it is stored. The first fault
 * throws, so a caller gets either a complete result or none. Calls share no state.
 */
#include "lv2/preset_file.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tobrin::lv2 {

namespace {

constexpr std::string_view kHeader = "tobrin-preset 1";

// `text` without leading and trailing blanks, tabs and carriage returns.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Throws the PresetError for line `line` of `fileName`.
[[noreturn]] void Fail(const std::string& fileName, std::size_t line, const std::string& reason) {
  throw PresetError(fileName + ":" + std::to_string(line) + ": error: " + reason);
}

// The parameter index that `name` with optional group `group` (0 = none)
// names; throws when there is none or, without a group, more than one.
std::size_t FindParameter(std::string_view name, int group, const std::string& fileName, std::size_t line) {
  // kParameterCount is one past the last index and stands for "not found".
  std::size_t found = kParameterCount;
  int matches = 0;
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    if (name != kParameters[i].name) continue;
    ++matches;
    // Without a group any match is taken, which is sound only because several matches are refused
    // below.
    if (group == 0 || kParameters[i].oscillator == group) found = i;
  }
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (matches == 0) Fail(fileName, line, "unknown parameter " + quoted);
  if (group == 0 && matches > 1) {
    Fail(fileName, line, "parameter " + quoted + " exists in every oscillator group; write " + std::string(name) + ":N with N 1 to 3");
  }
  if (found == kParameterCount) {
    Fail(fileName, line, "parameter " + quoted + " has no oscillator group " + std::to_string(group));
  }
  return found;
}

}  // namespace

PresetSettings ParsePreset(std::string_view text, const std::string& fileName, std::string name) {
  PresetSettings preset;
  preset.name = std::move(name);
  bool headerSeen = false;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    // On a last line without a newline, `end` is npos and substr takes all that is left.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The comment is cut off before trimming, so a line holding only blanks and a comment counts
    // as empty, though it still advances the line number.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (!headerSeen) {
      if (line != kHeader) Fail(fileName, lineNumber, "expected the header \"" + std::string(kHeader) + "\"");
      headerSeen = true;
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) Fail(fileName, lineNumber, "expected NAME=VALUE");
    const std::string_view setting = Trim(line.substr(0, equals));
    std::string_view key = setting;
    const std::string_view valueText = Trim(line.substr(equals + 1));
    int group = 0;
    if (const auto colon = key.find(':'); colon != std::string_view::npos) {
      const std::string_view groupText = Trim(key.substr(colon + 1));
      const auto [rest, error] = std::from_chars(groupText.data(), groupText.data() + groupText.size(), group);
      // The number must fill the whole text, so "2x" fails. An explicit 0 is refused too, because
      // 0 means "no group" to FindParameter.
      if (error != std::errc() || rest != groupText.data() + groupText.size() || group < 1 ||
          group > static_cast<int>(kOscillatorCount)) {
        Fail(fileName, lineNumber, "oscillator group must be 1, 2 or 3, not \"" + std::string(groupText) + "\"");
      }
      // "Amp1 : 2" ends up as key "Amp1" and group 2.
      key = Trim(key.substr(0, colon));
    }
    if (key.empty()) Fail(fileName, lineNumber, "missing parameter name");
    const std::size_t index = FindParameter(key, group, fileName, lineNumber);
    const ParameterInfo& info = kParameters[index];
    // Parsed in 64 bits so that a value such as 3000000000 is reported as out of range, not as a
    // non-integer.
    int64_t value = 0;
    const auto [rest, error] = std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
    if (valueText.empty() || error != std::errc() || rest != valueText.data() + valueText.size()) {
      Fail(fileName, lineNumber, "value of " + std::string(info.name) + " is not an integer: \"" + std::string(valueText) + "\"");
    }
    if (value < info.minimum || value > info.maximum) {
      Fail(fileName, lineNumber, "value " + std::to_string(value) + " of " + std::string(info.name) + " lies outside " +
                                     std::to_string(info.minimum) + ".." + std::to_string(info.maximum));
    }
    // Checked by index, not by spelling, so a name written once with its group and once without
    // still counts as a repeat.
    if (preset.values[index].has_value()) Fail(fileName, lineNumber, std::string(setting) + " is set twice");
    preset.values[index] = static_cast<int32_t>(value);
  }
  if (!headerSeen) Fail(fileName, lineNumber == 0 ? 1 : lineNumber, "missing the header \"" + std::string(kHeader) + "\"");
  return preset;
}

PresetSettings ReadPresetFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw PresetError(path + ":0: error: cannot read the file");
  std::ostringstream contents;
  contents << file.rdbuf();
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // "kick.preset" becomes "kick"; a file called just ".preset" keeps its name, which would
  // otherwise be empty.
  if (name.size() > 7 && name.compare(name.size() - 7, 7, ".preset") == 0) name.resize(name.size() - 7);
  return ParsePreset(contents.str(), path, std::move(name));
}

}  // namespace tobrin::lv2
