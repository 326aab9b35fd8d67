// The friendly label of a group parameter, as hosts and the studio show it:
// "Osc <N>: <description>", the description without the oscillator number
// it carries and in sentence case: "Osc 3: Amplitude", "Osc 2: Fade
// length", "Osc 1: Freq sweep steepness".
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

#include "params/parameter_table.h"

namespace tobrin {

// The words of the label of parameter `index` (< kParameterCount), without
// the oscillator: "Freq sweep steepness".
inline std::string FriendlyLabelWords(std::size_t index) {
  const ParameterInfo& info = kParameters[index];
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
  return text;
}

// The whole label of group parameter `index` (1 to kParameterCount - 1):
// "Osc 1: Freq sweep steepness".
inline std::string FriendlyLabel(std::size_t index) {
  return "Osc " + std::to_string(kParameters[index].oscillator) + ": " + FriendlyLabelWords(index);
}

}  // namespace tobrin
