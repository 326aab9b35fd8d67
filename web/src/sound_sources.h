// Where the studio's presets and kits come from: the shipped ones by name
// (handed over by the page) and files given by name (the files beside a
// pattern, as the page was handed them), resolved into start values by the
// document library's sound resolution, as `tobrin render` resolves them.
#pragma once

#include <string>

#include "document/file_error.h"
#include "document/pattern_file.h"
#include "document/pattern_sequencer.h"
#include "document/sound_resolution.h"

namespace tobrin::studio {

// A kit with each pad's start values.
using OpenKit = tobrin::document::ResolvedKit;

void AddShippedPreset(const std::string& name, const std::string& text);
void AddShippedKit(const std::string& name, const std::string& text);
// Makes `text` the file `name` ("my.kit", "snare.preset"), as if beside the pattern.
void AddGivenFile(const std::string& name, const std::string& text);
void ClearGivenFiles();

// Parses kit text with its pads' start values.
tobrin::document::Parsed<OpenKit> ParseOpenKit(const std::string& text, const std::string& kitPath);

// Reads the kit `pattern` names (shipped by name, or a given file) with its
// pads' start values, and binds its pads to `pattern`'s rows; errors name
// `patternPath`.
tobrin::document::Parsed<OpenKit> LoadPatternKit(tobrin::document::Pattern& pattern, const std::string& patternPath);

// Resolves `pattern`'s voices (presets, then the voice's settings, over the
// defaults; a kit's pads their own values) and rows.
tobrin::document::Parsed<tobrin::document::ResolvedPattern> ResolvePattern(const tobrin::document::Pattern& pattern,
                                                                         const OpenKit* kit,
                                                                         const std::string& patternPath);

}  // namespace tobrin::studio
