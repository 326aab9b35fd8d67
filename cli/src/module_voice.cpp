#include "cli/module_voice.h"

namespace tobrin_cli {

ParameterList ModuleParameters(const machine_host::Module& module) {
  ParameterList list;
  for (const machine_host::Parameter& p : module.Parameters()) {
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

void WriteValues(machine_host::Instance& instance, const ParameterValues& values) {
  for (const machine_host::Parameter& p : instance.GetModule().Parameters()) {
    const int64_t value = values.at(static_cast<std::size_t>(p.index));
    if (value != p.noValue) instance.SetParameter(p.index, value);
  }
}

}  // namespace tobrin_cli
