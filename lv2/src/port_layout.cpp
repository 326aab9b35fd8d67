/*
 * Derives a control port's symbol and label from its parameter; oscillator 2 with the name "X"
 * gives the symbol "osc2_X".
 */
#include "lv2/port_layout.h"

#include "params/parameter_label.h"

namespace tobrin::lv2 {

std::string ControlSymbol(std::size_t control) {
  const ParameterInfo& info = kParameters[ControlParameterIndex(control)];
  return "osc" + std::to_string(info.oscillator) + "_" + info.name;
}

std::string ControlLabel(std::size_t control) { return FriendlyLabel(ControlParameterIndex(control)); }

}  // namespace tobrin::lv2
