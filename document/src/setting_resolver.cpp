/*
 * Turns parsed settings into pairs of parameter index and range-checked value. ResolveSetting
 * handles one setting, ResolveSettings runs it over a list and stops at the first error, and
 * ResolveSettingList also refuses two settings that reach the same parameter. Errors take their
 * line and column from the setting and their path from the caller, so the settings must come from
 * the text at that path.
 */
#include "document/setting_resolver.h"

namespace tobrin::document {
namespace {

const char kTriggerName[] = "Trigger";

}  // namespace

Parsed<ResolvedSetting> ResolveSetting(const ParameterList& parameters, const Setting& setting,
                                       const std::string& path, const ResolverHints& hints) {
  auto fail = [&](int column, std::string message) {
    return FileError{path, setting.line, column, std::move(message)};
  };
  // Tested before the lookup, so this name gets its own message whether or not the parameter list
  // contains it.
  if (setting.name == kTriggerName)
    return fail(setting.column, hints.volumeSource.empty()
                                    ? std::string("'Trigger' is not a setting: notes come from volumes")
                                    : "'Trigger' is not a setting: a note's volume comes from " + hints.volumeSource);
  const int count = NameCount(parameters, setting.name);
  if (count == 0) return fail(setting.column, "unknown parameter '" + setting.name + "'" +
                                          (hints.parameterList.empty() ? "" : " (" + hints.parameterList + ")"));
  // A name without a group is accepted only when one parameter bears it; otherwise the message
  // lists the choices, such as X:1 to X:3 for a count of 3.
  if (count > 1 && setting.group == 0)
    return fail(setting.column, "'" + setting.name + "' names " + std::to_string(count) +
                                    " parameters, one per oscillator group: write " + setting.name + ":1 to " +
                                    setting.name + ":" + std::to_string(count));
  // With a count of 1, X:1 passes and means the same as X, while X:2 fails here.
  if (setting.group > count) {
    return fail(setting.column, count == 1 ? "'" + setting.name + "' belongs to one group only: write it without ':" +
                                                 std::to_string(setting.group) + "'"
                                           : "'" + setting.name + "' has groups 1 to " + std::to_string(count) +
                                                 ", not " + std::to_string(setting.group));
  }
  // Occurrences count from 1, so a missing group selects the first, which the checks above have
  // shown to be the only one.
  const int occurrence = setting.group == 0 ? 1 : setting.group;
  for (const ParameterSpec& p : parameters) {
    if (p.name != setting.name || p.occurrence != occurrence) continue;
    // Both limits are allowed values. The error points at the value, where the other errors point
    // at the name.
    if (setting.value < p.minimum || setting.value > p.maximum)
      return fail(setting.valueColumn, "value " + std::to_string(setting.value) + " is out of range for " +
                                           ParameterLabel(parameters, p.index) + ": expected " +
                                           std::to_string(p.minimum) + " to " + std::to_string(p.maximum));
    return ResolvedSetting{p.index, setting.value};
  }
  return fail(setting.column, "no parameter '" + setting.Text() + "'");
}

Parsed<std::vector<ResolvedSetting>> ResolveSettings(const ParameterList& parameters,
                                                     const std::vector<Setting>& settings, const std::string& path,
                                                     const ResolverHints& hints) {
  // Results keep the order of the settings, one for one; ResolveSettingList relies on this to find
  // the setting behind a result. Repeated parameters are let through here.
  std::vector<ResolvedSetting> resolved;
  resolved.reserve(settings.size());
  for (const Setting& setting : settings) {
    Parsed<ResolvedSetting> one = ResolveSetting(parameters, setting, path, hints);
    if (!one.Ok()) return one.Error();
    resolved.push_back(one.Value());
  }
  return resolved;
}

Parsed<std::vector<ResolvedSetting>> ResolveSettingList(const ParameterList& parameters,
                                                        const std::vector<Setting>& settings, const std::string& path,
                                                        const ResolverHints& hints) {
  Parsed<std::vector<ResolvedSetting>> resolved = ResolveSettings(parameters, settings, path, hints);
  if (!resolved.Ok()) return resolved;
  const std::vector<ResolvedSetting>& list = resolved.Value();
  for (std::size_t i = 1; i < list.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // Comparing indexes rather than names also catches X and X:1 when both mean the same
      // parameter. The error is placed at the later setting and quotes the earlier one.
      if (list[j].index != list[i].index) continue;
      const Setting& first = settings[j];
      const Setting& again = settings[i];
      return FileError{path, again.line, again.column,
                       "'" + again.Label() + "' is already set at column " + std::to_string(first.column) + " ('" +
                           first.Text() + "')"};
    }
  }
  return resolved;
}

}  // namespace tobrin::document
