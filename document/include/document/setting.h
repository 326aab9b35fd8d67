// One parameter setting as a person writes it: `NAME=VALUE` for a parameter
// whose name is unique, `NAME:N=VALUE` for the N-th parameter of a shared
// name (oscillator N's group: "Amp1:2"). Values are raw parameter values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/file_error.h"

namespace tobrin::document {

// Largest value a setting may carry; every parameter value fits far below.
inline constexpr int64_t kMaxSettingValue = 999999999;
// Largest group number a setting may name.
inline constexpr int kMaxSettingGroup = 99;

struct Setting {
  std::string name;
  int group = 0;      // 0: no group given
  int64_t value = 0;  // 0..kMaxSettingValue
  int line = 0;       // where the setting stands (1-based; 0 on the command line)
  int column = 0;     // column of the name
  int valueColumn = 0;

  // The name as written, with its group if one was given: "F2", "Amp1:2".
  std::string Label() const;
  // The setting as written canonically: "F2=700", "Amp1:2=90".
  std::string Text() const;
};

// Whether spaces may stand around '=' (in preset lines) or not (in a
// whitespace-separated token of a pattern line or a command-line argument).
enum class SettingSpacing { AroundEquals, None };

// Parses `text` as one setting that starts at `column` of `line` in `path`
// (columns of errors and of the result count from there). The whole text
// must be the setting; trailing spaces are allowed with AroundEquals.
Parsed<Setting> ParseSetting(std::string_view text, const std::string& path, int line, int column,
                             SettingSpacing spacing);

}  // namespace tobrin::document
