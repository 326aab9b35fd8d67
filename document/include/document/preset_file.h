// Preset files: a version line, then one parameter setting per line.
//
//   # comments start with '#'; blank lines are ignored
//   tobrin-preset 1
//   F1 = 356
//   Amp1:2 = 90
//
// The first line that is not blank or a comment is exactly "tobrin-preset 1".
// Each later line is NAME=VALUE or NAME:N=VALUE (spaces around '=' allowed);
// a name (with its group) may be set only once per file, where NAME stands
// for NAME:1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/file_error.h"
#include "document/setting.h"

namespace tobrin::document {

// The preset format version this parser reads.
inline constexpr int kPresetVersion = 1;

struct Preset {
  std::vector<Setting> settings;  // in file order
};

// Parses the text of a preset file; `path` is used in error messages only.
Parsed<Preset> ParsePreset(std::string_view text, const std::string& path);

}  // namespace tobrin::document
