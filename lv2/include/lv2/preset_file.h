// Reading preset files for the bundle's Turtle: the command-line tool's
// preset parser and setting resolver (cli/preset_file.h,
// cli/parameter_settings.h), so that both read the same files the same way,
// with the values collected by parameter index. In short: a first
// non-comment line "tobrin-preset 1", then one setting a line, NAME=VALUE
// (spaces around '=' allowed), NAME a unique parameter name ("F2") or NAME:N
// for the N-th parameter of a shared name ("Amp1:2"); '#' starts a comment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "params/parameter_table.h"

namespace tobrin::lv2 {

// A malformed preset; what() reads "<file>:<line>:<column>: error: <reason>",
// or "<file>: error: <reason>" when the fault is not at one place (an empty
// file, an unreadable one).
class PresetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PresetSettings {
  std::string name;                                             // from the file name, without ".preset"
  std::array<std::optional<int32_t>, kParameterCount> values{};  // by parameter index; empty = not set
};

// Parses the text of a preset file called `fileName` (used in messages).
// Throws PresetError for everything the command-line tool refuses in a
// preset: a missing or wrong version line, a malformed setting, an unknown
// or ambiguous name, a wrong group, a parameter set twice, Trigger, or a
// value outside the parameter's range.
PresetSettings ParsePreset(std::string_view text, const std::string& fileName, std::string name);

// Reads and parses the preset file at `path`; the name is the file name
// without its ".preset" extension. Throws PresetError, also when the file
// cannot be read.
PresetSettings ReadPresetFile(const std::string& path);

}  // namespace tobrin::lv2
