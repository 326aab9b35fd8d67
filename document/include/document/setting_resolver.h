// Resolves settings against a parameter list: finds each setting's
// parameter and checks its value against the range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/file_error.h"
#include "document/parameter_list.h"
#include "document/setting.h"

namespace tobrin::document {

struct ResolvedSetting {
  int index = 0;      // parameter index in host order
  int64_t value = 0;  // within the parameter's minimum..maximum
};

// What a front-end adds to the resolver's messages: where its user finds
// the parameter names, and where a note's volume comes from instead of a
// Trigger setting. Empty hints add nothing.
struct ResolverHints {
  std::string parameterList;  // e.g. "tobrin info lists them"
  std::string volumeSource;   // e.g. "--volume or a row's volume"
};

// The parameter `setting` names and its checked value. A shared name
// ("Amp1") needs its group (":N", the N-th parameter of that name); "Trigger"
// is refused, since notes come from volumes. Errors carry `path` and the
// setting's line and column.
Parsed<ResolvedSetting> ResolveSetting(const ParameterList& parameters, const Setting& setting,
                                       const std::string& path, const ResolverHints& hints = {});

// Resolves a list of settings in order; later settings of the same
// parameter replace earlier ones.
Parsed<std::vector<ResolvedSetting>> ResolveSettings(const ParameterList& parameters,
                                                     const std::vector<Setting>& settings, const std::string& path,
                                                     const ResolverHints& hints = {});

// Resolves a list in which each parameter may be set once (F1 and F1:1 are
// one parameter): a second setting of a parameter is an error at its place.
Parsed<std::vector<ResolvedSetting>> ResolveSettingList(const ParameterList& parameters,
                                                        const std::vector<Setting>& settings, const std::string& path,
                                                        const ResolverHints& hints = {});

}  // namespace tobrin::document
