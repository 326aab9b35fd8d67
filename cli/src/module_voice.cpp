/*
 * Carries parameters between the module and the tool: the module's table is copied out as a
 * ParameterList, and a set of values is written back into an instance.
 */
#include "cli/module_voice.h"

namespace tobrin::cli {

ParameterList ModuleParameters(const tobrin::machine_host::Module& module) {
  ParameterList list;
  for (const tobrin::machine_host::Parameter& p : module.Parameters()) {
    ParameterSpec spec;
    spec.index = p.index;
    spec.name = p.name;
    spec.description = p.description;
    spec.minimum = p.minimum;
    spec.maximum = p.maximum;
    spec.noValue = p.noValue;
    spec.defaultValue = p.defaultValue;
    spec.occurrence = p.occurrence;
    list.push_back(std::move(spec));
  }
  return list;
}

void WriteValues(tobrin::machine_host::Instance& instance, const ParameterValues& values) {
  for (const tobrin::machine_host::Parameter& p : instance.GetModule().Parameters()) {
    // Values are looked up by the parameter's index, not by table position; at() throws when the
    // set is too short.
    const int64_t value = values.at(static_cast<std::size_t>(p.index));
    // noValue marks a parameter to leave untouched.
    if (value != p.noValue) instance.SetParameter(p.index, value);
  }
}

}  // namespace tobrin::cli
