// The presets and kits the studio knows by name (the shipped ones, handed
// over by the page), and how a pattern's kit and voices resolve over them
// into start values, as `tobrin render` resolves them.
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

// Applies shipped preset `reference` (by name) to `values`; the reason on failure.
std::optional<std::string> ApplyShippedPreset(const std::string& reference, tobrin_document::ParameterValues& values);

// Reads the shipped kit `pattern` names with its pads' start values, and
// binds its pads to `pattern`'s rows; errors name `patternPath`.
tobrin_document::Parsed<OpenKit> LoadPatternKit(tobrin_document::Pattern& pattern, const std::string& patternPath);

// Resolves `pattern`'s voices (shipped presets by name, then the voice's
// settings, over the defaults; a kit's pads their own values) and rows.
tobrin_document::Parsed<tobrin_document::ResolvedPattern> ResolvePattern(const tobrin_document::Pattern& pattern,
                                                                         const OpenKit* kit,
                                                                         const std::string& patternPath);

}  // namespace tobrin::studio
