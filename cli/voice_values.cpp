/*
 * Builds a voice's parameter values as a plain list, defaults first and settings over them, then
 * writes them to an instance or describes them as text.
 */
#include "cli/voice_values.h"

namespace tobrin_cli {

ParameterValues DefaultValues(const machine_host::Module& module) {
  ParameterValues values;
  // Values are appended in table order but read by `index` below, so the table must list its
  // parameters by index from 0.
  for (const machine_host::Parameter& p : module.Parameters()) values.push_back(p.defaultValue);
  return values;
}

void ApplySettings(ParameterValues& values, const std::vector<ResolvedSetting>& settings) {
  // A later setting of the same parameter wins; an index outside the list throws
  // std::out_of_range.
  for (const ResolvedSetting& s : settings) values.at(static_cast<std::size_t>(s.index)) = s.value;
}

void WriteValues(machine_host::Instance& instance, const ParameterValues& values) {
  const auto& parameters = instance.GetModule().Parameters();
  for (const machine_host::Parameter& p : parameters) {
    const int64_t value = values.at(static_cast<std::size_t>(p.index));
    // A no-value mark is skipped, so the instance keeps what it already holds there.
    if (value != p.noValue) instance.SetParameter(p.index, value);
  }
}

std::string DescribeValues(const machine_host::Module& module, const ParameterValues& values) {
  std::string text;
  for (const machine_host::Parameter& p : module.Parameters()) {
    const int64_t value = values.at(static_cast<std::size_t>(p.index));
    if (value == p.defaultValue) continue;
    if (!text.empty()) text += ' ';
    text += ParameterLabel(module.Parameters(), p.index) + "=" + std::to_string(value);
  }
  return text.empty() ? "defaults" : text;
}

}  // namespace tobrin_cli
