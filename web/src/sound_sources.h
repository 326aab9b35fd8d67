// Where the studio's presets and kits come from: the shipped ones by name
// (handed over by the page) and files given by name (the files beside a
// pattern, as the page was handed them), and how a kit and a pattern's
// voices resolve over them into start values, as `tobrin render` resolves
// them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/file_error.h"
#include "document/kit_file.h"
#include "document/pattern_file.h"
#include "document/pattern_sequencer.h"
#include "document/voice_values.h"

namespace tobrin::studio {

// A kit with each pad's start values.
struct OpenKit {
  tobrin_document::Kit kit;
  std::vector<tobrin_document::ParameterValues> padValues;
};

void AddShippedPreset(const std::string& name, const std::string& text);
void AddShippedKit(const std::string& name, const std::string& text);
// Makes `text` the file `name` ("my.kit", "snare.preset"), as if beside the pattern.
void AddGivenFile(const std::string& name, const std::string& text);
void ClearGivenFiles();

// Applies preset `reference` (a shipped name or a given file) to `values`;
// the reason on failure.
std::optional<std::string> ApplyPreset(const std::string& reference, tobrin_document::ParameterValues& values);

// Parses kit text with its pads' start values; presets resolve as ApplyPreset does.
tobrin_document::Parsed<OpenKit> ParseOpenKit(const std::string& text, const std::string& kitPath);

// Reads the kit `pattern` names (shipped by name, or a given file) with its
// pads' start values, and binds its pads to `pattern`'s rows; errors name
// `patternPath`.
tobrin_document::Parsed<OpenKit> LoadPatternKit(tobrin_document::Pattern& pattern, const std::string& patternPath);

// Resolves `pattern`'s voices (presets as ApplyPreset does, then the voice's
// settings, over the defaults; a kit's pads their own values) and rows.
tobrin_document::Parsed<tobrin_document::ResolvedPattern> ResolvePattern(const tobrin_document::Pattern& pattern,
                                                                         const OpenKit* kit,
                                                                         const std::string& patternPath);

}  // namespace tobrin::studio
