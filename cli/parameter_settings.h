// Resolves settings against the parameter table that a module describes:
// finds each setting's parameter and checks its value against the range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/file_error.h"
#include "cli/setting.h"
#include "machine_host/machine_host.h"

namespace tobrin_cli {

struct ResolvedSetting {
  int index = 0;      // parameter index in host order
  int64_t value = 0;  // within the parameter's minimum..maximum
};

// The parameter `setting` names and its checked value. A shared name
// ("Amp1") needs its group (":N", the N-th parameter of that name); "Trigger"
// is refused, since notes come from volumes. Errors carry `path` and the
// setting's line and column.
Parsed<ResolvedSetting> ResolveSetting(const std::vector<machine_host::Parameter>& parameters, const Setting& setting,
                                       const std::string& path);

// Resolves a list of settings in order; later settings of the same
// parameter replace earlier ones.
Parsed<std::vector<ResolvedSetting>> ResolveSettings(const std::vector<machine_host::Parameter>& parameters,
                                                     const std::vector<Setting>& settings, const std::string& path);

// "F2", or "Amp1:2" for the second parameter called "Amp1".
std::string ParameterLabel(const std::vector<machine_host::Parameter>& parameters, int index);

}  // namespace tobrin_cli
