#include "lv2/port_layout.h"

#include <cctype>

namespace tobrin::lv2 {

std::string ControlSymbol(std::size_t control) {
  const ParameterInfo& info = kParameters[ControlParameterIndex(control)];
  return "osc" + std::to_string(info.oscillator) + "_" + info.name;
}

std::string ControlLabel(std::size_t control) {
  const ParameterInfo& info = kParameters[ControlParameterIndex(control)];
  std::string text;
  for (const char* c = info.description; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (std::isdigit(byte) != 0) {
      // A number between two words ("Freq1sweep") leaves them apart.
      const bool letterBefore = !text.empty() && std::isalpha(static_cast<unsigned char>(text.back())) != 0;
      if (letterBefore && std::isalpha(static_cast<unsigned char>(c[1])) != 0) text += ' ';
      continue;
    }
    if (byte == ' ' && (text.empty() || text.back() == ' ')) continue;
    text += text.empty() ? *c : static_cast<char>(std::tolower(byte));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "Osc " + std::to_string(info.oscillator) + ": " + text;
}

}  // namespace tobrin::lv2
