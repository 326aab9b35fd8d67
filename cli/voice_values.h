// The parameter values a voice starts from: the table's defaults, then a
// preset, then settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/parameter_settings.h"
#include "machine_host/machine_host.h"

namespace tobrin_cli {

// One value per parameter, by index.
using ParameterValues = std::vector<int64_t>;

// The module's default for every parameter.
ParameterValues DefaultValues(const machine_host::Module& module);

// `values` with the settings applied in order.
void ApplySettings(ParameterValues& values, const std::vector<ResolvedSetting>& settings);

// Writes the values that are not the parameter's no-value mark into the
// instance's block (the rest of the block is left as it is).
void WriteValues(machine_host::Instance& instance, const ParameterValues& values);

// "F1=356 F1Sweep=27306 ..." for the values that differ from the defaults,
// or "defaults" when none does; recorded in output files.
std::string DescribeValues(const machine_host::Module& module, const ParameterValues& values);

}  // namespace tobrin_cli
