// From documents to the values a voice starts with: a hit's preset, a kit's
// pads and a pattern's voices, each resolved over the parameter list's
// defaults with the presets and kits that a DocumentSource finds. Every
// front-end (the tool, the plug-ins, the studio, the fuzzers) resolves
// sounds here, so a document sounds the same wherever it is opened.
// Errors carry the place in the document that named the missing or faulty
// file ("song.pattern:3:5: kit 'x': ...").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_source.h"
#include "document/file_error.h"
#include "document/kit_file.h"
#include "document/parameter_list.h"
#include "document/pattern_file.h"
#include "document/pattern_sequencer.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"

namespace tobrin::document {

// What a front-end adds to the resolver's messages (ResolverHints).
struct ResolutionOptions {
  ResolverHints hints;
};

struct ResolvedHit {
  ParameterValues values;           // defaults, then the preset, then the settings
  std::vector<std::string> inputs;  // the files read (the preset's path)
};

// A hit: the defaults, then the preset that `presetReference` names (none
// when empty), then `settings`, already resolved by the front-end.
Parsed<ResolvedHit> ResolveHit(const ParameterList& parameters, const DocumentSource& source,
                               const std::string& presetReference, const std::string& baseFolder,
                               const std::vector<ResolvedSetting>& settings, const ResolutionOptions& options = {});

struct ResolvedKit {
  std::string path;                        // the kit's text as messages name it
  std::string name;                        // the file's name without its folder and ".kit"
  Kit kit;
  std::vector<ParameterValues> padValues;  // per pad: defaults, preset, settings
  std::vector<std::string> inputs;         // the files read: the kit (when it is one) and its presets
};

// A kit from its text, read from `path` (for messages; its presets count from its folder).
Parsed<ResolvedKit> ResolveKitText(const ParameterList& parameters, const DocumentSource& source, std::string_view text,
                                   const std::string& path, const ResolutionOptions& options = {});

// The kit that `reference` names from a document in `baseFolder`.
Parsed<ResolvedKit> ResolveKit(const ParameterList& parameters, const DocumentSource& source,
                               const std::string& reference, const std::string& baseFolder,
                               const ResolutionOptions& options = {});

// A pattern ready to sequence: its kit bound to its rows, every voice's
// start values and every row's settings resolved.
struct ResolvedPatternDocument {
  std::unique_ptr<Pattern> pattern;  // kept at one address: `voices.pattern` points to it
  std::optional<ResolvedKit> kit;    // the pattern's kit, when it names one
  ResolvedPattern voices;
  std::vector<std::string> inputs;   // the files read: the kit, its presets and the voices' presets
};

// The kit that `pattern` names, resolved and bound to its rows (BindKit);
// nothing when it names none. Errors name the pattern's place (`path`).
Parsed<std::optional<ResolvedKit>> ResolvePatternKit(const ParameterList& parameters, const DocumentSource& source,
                                                     Pattern& pattern, const std::string& path,
                                                     const std::string& baseFolder,
                                                     const ResolutionOptions& options = {});

// The start values of `pattern`'s voices (a kit's pads from `kit`, bound
// by ResolvePatternKit) and its rows' settings, for a pattern held and
// edited as values. The result points to `pattern`.
Parsed<ResolvedPattern> ResolvePatternVoices(const ParameterList& parameters, const DocumentSource& source,
                                             const Pattern& pattern, const ResolvedKit* kit, const std::string& path,
                                             const std::string& baseFolder, const ResolutionOptions& options = {});

// A pattern from its text, read from `path` (for messages); relative
// references count from `baseFolder`.
Parsed<ResolvedPatternDocument> ResolvePattern(const ParameterList& parameters, const DocumentSource& source,
                                               std::string_view text, const std::string& path,
                                               const std::string& baseFolder, const ResolutionOptions& options = {});

}  // namespace tobrin::document
