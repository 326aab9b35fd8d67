/*
 * Builds each control's symbol and label from its parameter's table entry; control 0 reads entry
 * 1, the one just after Trigger.
 */
#include "lv2/port_layout.h"

namespace tobrin::lv2 {

std::string ControlSymbol(std::size_t control) {
  const ParameterInfo& info = kParameters[ControlParameterIndex(control)];
  return "osc" + std::to_string(info.oscillator) + "_" + info.name;
}

std::string ControlLabel(std::size_t control) {
  const ParameterInfo& info = kParameters[ControlParameterIndex(control)];
  return "Osc " + std::to_string(info.oscillator) + ": " + info.description;
}

}  // namespace tobrin::lv2
