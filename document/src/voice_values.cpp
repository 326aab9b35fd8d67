#include "document/voice_values.h"

namespace tobrin_document {

ParameterValues DefaultValues(const ParameterList& parameters) {
  ParameterValues values;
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

}  // namespace tobrin_document
