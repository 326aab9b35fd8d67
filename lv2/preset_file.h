// Reading preset files: a first non-comment line "tobrin-preset 1", then one
// setting a line, NAME=VALUE (spaces around '=' allowed), NAME a unique
// parameter name ("F2") or NAME:N for oscillator group N ("Amp1:2"). '#'
// starts a comment; blank lines are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/parameter_table.h"

namespace tobrin::lv2 {

// A malformed preset; what() reads "<file>:<line>: error: <reason>".
class PresetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PresetSettings {
  std::string name;                                             // from the file name, without ".preset"
  std::array<std::optional<int32_t>, kParameterCount> values{};  // by parameter index; empty = not set
};

// Parses the text of a preset file called `fileName` (used in messages).
// Throws PresetError on a missing or wrong header, an unknown or ambiguous
// name, a wrong group, a repeated setting, or a value that is not an
// integer within the parameter's range.
PresetSettings ParsePreset(std::string_view text, const std::string& fileName, std::string name);

// Reads and parses the preset file at `path`; the name is the file name
// without its ".preset" extension. Throws PresetError, also when the file
// cannot be read.
PresetSettings ReadPresetFile(const std::string& path);

}  // namespace tobrin::lv2
