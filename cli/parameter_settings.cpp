/*
 * Turns typed settings into parameter indexes with checked values, using the table a module
 * describes. ResolveSettings hands its settings one by one to ResolveSetting, which counts the
 * parameters sharing the name, picks the one of the wanted group and checks the range. A setting
 * that cannot be resolved comes back as a FileError with path, line and column, and the first such
 * error ends a list. Nothing is kept between calls.
 */
#include "cli/parameter_settings.h"

namespace tobrin_cli {
namespace {

const char kTriggerName[] = "Trigger";

int NameCount(const std::vector<machine_host::Parameter>& parameters, const std::string& name) {
  int count = 0;
  for (const machine_host::Parameter& p : parameters) count += p.name == name ? 1 : 0;
  return count;
}

}  // namespace

// The index is used as a position in the table; at() throws std::out_of_range when it lies beyond
// the end.
std::string ParameterLabel(const std::vector<machine_host::Parameter>& parameters, int index) {
  const machine_host::Parameter& p = parameters.at(static_cast<std::size_t>(index));
  if (NameCount(parameters, p.name) == 1) return p.name;
  return p.name + ":" + std::to_string(p.occurrence);
}

Parsed<ResolvedSetting> ResolveSetting(const std::vector<machine_host::Parameter>& parameters, const Setting& setting,
                                       const std::string& path) {
  auto fail = [&](int column, std::string message) {
    return FileError{path, setting.line, column, std::move(message)};
  };
  // Tested before the table is searched, so this message appears whether or not the module lists
  // such a parameter.
  if (setting.name == kTriggerName)
    return fail(setting.column, "'Trigger' is not a setting: a note's volume comes from --volume or a row's volume");
  const int count = NameCount(parameters, setting.name);
  if (count == 0) return fail(setting.column, "unknown parameter '" + setting.name + "' (tobrin info lists them)");
  // Group 0 means that no group was written. With three parameters called Amp1, a bare Amp1 is
  // refused and the message offers Amp1:1 to Amp1:3.
  if (count > 1 && setting.group == 0)
    return fail(setting.column, "'" + setting.name + "' names " + std::to_string(count) +
                                    " parameters, one per oscillator group: write " + setting.name + ":1 to " +
                                    setting.name + ":" + std::to_string(count));
  if (setting.group > count) {
    return fail(setting.column, count == 1 ? "'" + setting.name + "' belongs to one group only: write it without ':" +
                                                 std::to_string(setting.group) + "'"
                                           : "'" + setting.name + "' has groups 1 to " + std::to_string(count) +
                                                 ", not " + std::to_string(setting.group));
  }
  // Group 0 gets this far only with a unique name, so F2 and F2:1 find the same parameter.
  const int occurrence = setting.group == 0 ? 1 : setting.group;
  for (const machine_host::Parameter& p : parameters) {
    if (p.name != setting.name || p.occurrence != occurrence) continue;
    if (setting.value < p.minimum || setting.value > p.maximum)
      return fail(setting.valueColumn, "value " + std::to_string(setting.value) + " is out of range for " +
                                           ParameterLabel(parameters, p.index) + ": expected " +
                                           std::to_string(p.minimum) + " to " + std::to_string(p.maximum));
    return ResolvedSetting{p.index, setting.value};
  }
  // Reached when no parameter of this name carries the wanted occurrence number, as in a table
  // that does not count them from 1.
  return fail(setting.column, "no parameter '" + setting.Text() + "'");
}

Parsed<std::vector<ResolvedSetting>> ResolveSettings(const std::vector<machine_host::Parameter>& parameters,
                                                     const std::vector<Setting>& settings, const std::string& path) {
  std::vector<ResolvedSetting> resolved;
  resolved.reserve(settings.size());
  for (const Setting& setting : settings) {
    Parsed<ResolvedSetting> one = ResolveSetting(parameters, setting, path);
    if (!one.Ok()) return one.Error();
    // Duplicates stay in the list in their order: F2=10 and then F2=20 give two entries, and
    // applying them front to back leaves 20.
    resolved.push_back(one.Value());
  }
  return resolved;
}

}  // namespace tobrin_cli
