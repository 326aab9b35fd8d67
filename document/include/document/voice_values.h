// The parameter values a voice starts from: the table's defaults, then a
// preset, then settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/parameter_list.h"
#include "document/setting_resolver.h"

namespace tobrin::document {

// One value per parameter, by index.
using ParameterValues = std::vector<int64_t>;

// The default of every parameter of `parameters`.
ParameterValues DefaultValues(const ParameterList& parameters);

// `values` with the settings applied in order.
void ApplySettings(ParameterValues& values, const std::vector<ResolvedSetting>& settings);

// "F1=356 F1Sweep=27306 ..." for the values that differ from the defaults,
// or "defaults" when none does; recorded in output files.
std::string DescribeValues(const ParameterList& parameters, const ParameterValues& values);

// A preset file's text that sets the values that differ from the defaults:
// the version line, then "NAME = VALUE" lines in parameter order, after a
// comment line `comment` (without the '#'; none when empty, and only its
// first line is kept).
std::string PresetText(const ParameterList& parameters, const ParameterValues& values, const std::string& comment = "");

}  // namespace tobrin::document
