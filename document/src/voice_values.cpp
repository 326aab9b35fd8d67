/*
 * Creates, changes and prints the list of values that holds one entry per parameter. DefaultValues
 * must come first, because the other functions look up entries by parameter index and throw if one
 * is missing. Both text forms leave out values equal to their defaults.
 */
#include "document/voice_values.h"

#include "document/preset_file.h"

namespace tobrin::document {

ParameterValues DefaultValues(const ParameterList& parameters) {
  ParameterValues values;
  // Filled in list order but read by index elsewhere, so each parameter's index must equal its
  // position in the list.
  for (const ParameterSpec& p : parameters) values.push_back(p.defaultValue);
  return values;
}

void ApplySettings(ParameterValues& values, const std::vector<ResolvedSetting>& settings) {
  for (const ResolvedSetting& s : settings) values.at(static_cast<std::size_t>(s.index)) = s.value;
}

std::string DescribeValues(const ParameterList& parameters, const ParameterValues& values) {
  std::string text;
  for (const ParameterSpec& p : parameters) {
    const int64_t value = values.at(static_cast<std::size_t>(p.index));
    if (value == p.defaultValue) continue;
    if (!text.empty()) text += ' ';
    text += ParameterLabel(parameters, p.index) + "=" + std::to_string(value);
  }
  return text.empty() ? "defaults" : text;
}

std::string PresetText(const ParameterList& parameters, const ParameterValues& values, const std::string& comment) {
  std::string text;
  // Cut at the first line break, so the rest of a longer comment cannot end up as lines of the
  // preset.
  if (!comment.empty()) text += "# " + comment.substr(0, comment.find_first_of("\r\n")) + "\n";
  text += "tobrin-preset " + std::to_string(kPresetVersion) + "\n";
  for (const ParameterSpec& p : parameters) {
    const int64_t value = values.at(static_cast<std::size_t>(p.index));
    if (value == p.defaultValue) continue;
    text += ParameterLabel(parameters, p.index) + " = " + std::to_string(value) + "\n";
  }
  return text;
}

}  // namespace tobrin::document
