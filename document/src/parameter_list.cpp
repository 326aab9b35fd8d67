/*
 * Builds the parameter list from the static table on the first call and keeps it, and derives
 * labels that tell parameters with the same name apart.
 */
#include "document/parameter_list.h"

#include "params/parameter_table.h"

namespace tobrin::document {

const ParameterList& TableParameters() {
  static const ParameterList list = [] {
    ParameterList parameters;
    for (std::size_t i = 0; i < tobrin::kParameterCount; ++i) {
      const tobrin::ParameterInfo& info = tobrin::kParameters[i];
      ParameterSpec spec;
      spec.index = static_cast<int>(i);
      spec.name = info.name;
      spec.description = info.description;
      spec.minimum = info.minimum;
      spec.maximum = info.maximum;
      spec.noValue = info.noValue;
      spec.defaultValue = info.defaultValue;
      // Looks only at entries already in the list, so repeated names get rising numbers in table
      // order.
      for (const ParameterSpec& earlier : parameters) spec.occurrence += earlier.name == spec.name ? 1 : 0;
      parameters.push_back(std::move(spec));
    }
    return parameters;
  }();
  return list;
}

int NameCount(const ParameterList& list, const std::string& name) {
  int count = 0;
  for (const ParameterSpec& p : list) count += p.name == name ? 1 : 0;
  return count;
}

std::string ParameterLabel(const ParameterList& list, int index) {
  // at() throws for an index outside the list, including a negative one, which becomes huge in the
  // cast.
  const ParameterSpec& p = list.at(static_cast<std::size_t>(index));
  if (NameCount(list, p.name) == 1) return p.name;
  return p.name + ":" + std::to_string(p.occurrence);
}

}  // namespace tobrin::document
