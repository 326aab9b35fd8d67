/*
 * Keeps preset and kit texts in two name-keyed maps and turns them into parameter values when a
 * pattern needs them. Texts are stored unparsed, so a malformed one is reported only when
 * something refers to it. For a pattern that names a kit, LoadPatternKit has to run before
 * ResolvePattern, which copies the pad values it prepared. Failures come back as return values,
 * either a reason string or a file error.
 */
#include "shipped_sounds.h"

#include <emscripten/emscripten.h>

#include <map>
#include <utility>

#include "document/file_reference.h"
#include "document/preset_file.h"
#include "document/setting_resolver.h"

namespace tobrin::studio {
namespace {

namespace doc = tobrin_document;

std::map<std::string, std::string> gShippedPresets;  // name -> preset text
std::map<std::string, std::string> gShippedKits;     // name -> kit text

}  // namespace

// Adding a name again replaces its earlier text.
void AddShippedPreset(const std::string& name, const std::string& text) { gShippedPresets[name] = text; }
void AddShippedKit(const std::string& name, const std::string& text) { gShippedKits[name] = text; }

std::optional<std::string> ApplyShippedPreset(const std::string& reference, doc::ParameterValues& values) {
  if (doc::IsFilePath(reference, ".preset"))
    return "the studio names presets by their shipped name, not by file ('" + reference + "')";
  const auto shipped = gShippedPresets.find(reference);
  if (shipped == gShippedPresets.end()) return "no shipped preset '" + reference + "'";
  // Built from the name to label errors: "kick" is reported as "kick.preset", while the text
  // itself comes from the map.
  const std::string presetPath = reference + ".preset";
  const auto preset = doc::ParsePreset(shipped->second, presetPath);
  if (!preset.Ok()) return preset.Error().Text();
  const auto settings = doc::ResolveSettings(doc::TableParameters(), preset.Value().settings, presetPath);
  if (!settings.Ok()) return settings.Error().Text();
  // The first write to `values`, so every failure above leaves the caller's values as they were.
  doc::ApplySettings(values, settings.Value());
  return std::nullopt;
}

doc::Parsed<OpenKit> LoadPatternKit(doc::Pattern& pattern, const std::string& patternPath) {
  const std::string& reference = pattern.kit;
  // Places each failure at the pattern's kit reference; an error inside the kit text keeps its own
  // position within the message.
  const auto fail = [&](const std::string& reason) {
    return doc::FileError{patternPath, pattern.kitLine, pattern.kitColumn, "kit '" + reference + "': " + reason};
  };
  if (doc::IsFilePath(reference, ".kit")) return fail("the studio names kits by their shipped name, not by file");
  const auto shipped = gShippedKits.find(reference);
  if (shipped == gShippedKits.end()) return fail("no shipped kit '" + reference + "'");
  const std::string kitPath = reference + ".kit";
  // Tries a pad's preset on throwaway defaults, keeping only the reason for failure, if there is
  // one.
  const doc::KitPresetCheck check = [](const std::string& preset) {
    doc::ParameterValues scratch = doc::DefaultValues(doc::TableParameters());
    return ApplyShippedPreset(preset, scratch);
  };
  auto parsed = doc::ParseKit(shipped->second, kitPath, check);
  if (!parsed.Ok()) return fail(parsed.Error().Text());
  OpenKit open;
  open.kit = std::move(parsed.Value());
  for (const doc::KitPad& pad : open.kit.pads) {
    doc::ParameterValues values = doc::DefaultValues(doc::TableParameters());
    if (!pad.preset.empty()) ApplyShippedPreset(pad.preset, values);  // checked while parsing
    const auto settings = doc::ResolveSettings(doc::TableParameters(), pad.settings, kitPath);
    if (!settings.Ok()) return fail(settings.Error().Text());
    doc::ApplySettings(values, settings.Value());
    // One entry per pad in kit order, because ResolvePattern indexes this list by a voice's pad
    // number.
    open.padValues.push_back(std::move(values));
  }
  // Comes last, so a kit that fails to parse or resolve leaves `pattern` unmodified.
  if (auto error = doc::BindKit(pattern, open.kit, patternPath)) return *error;
  return open;
}

doc::Parsed<doc::ResolvedPattern> ResolvePattern(const doc::Pattern& pattern, const OpenKit* kit,
                                                 const std::string& patternPath) {
  const doc::ParameterList& parameters = doc::TableParameters();
  doc::ResolvedPattern resolved;
  // Holds a pointer, not a copy: `pattern` must outlive the result.
  resolved.pattern = &pattern;
  for (const doc::PatternVoice& voice : pattern.voices) {
    // A pad number of 0 or more requires a non-null `kit`; the voice's own preset and settings are
    // not consulted.
    if (voice.pad >= 0) {
      resolved.voiceValues.push_back(kit->padValues[static_cast<std::size_t>(voice.pad)]);
      continue;
    }
    doc::ParameterValues values = doc::DefaultValues(parameters);
    if (!voice.preset.empty()) {
      if (auto reason = ApplyShippedPreset(voice.preset, values))
        return doc::FileError{patternPath, voice.line, voice.presetColumn, "voice '" + voice.name + "': " + *reason};
    }
    const auto settings = doc::ResolveSettings(parameters, voice.settings, patternPath);
    if (!settings.Ok()) return settings.Error();
    // Applied after the preset so that the voice's own settings win over it.
    doc::ApplySettings(values, settings.Value());
    resolved.voiceValues.push_back(std::move(values));
  }
  for (const doc::PatternRow& row : pattern.rows) {
    const auto settings = doc::ResolveSettings(parameters, row.settings, patternPath);
    if (!settings.Ok()) return settings.Error();
    // Rows keep just their resolved settings, without defaults, in the same order as
    // `pattern.rows`.
    resolved.rowSettings.push_back(settings.Value());
  }
  return resolved;
}

}  // namespace tobrin::studio

extern "C" {

// Makes a shipped preset known by name to the patterns opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_preset(const char* name, const char* text) { tobrin::studio::AddShippedPreset(name, text); }
// Makes a shipped kit known by name to the patterns opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_kit(const char* name, const char* text) { tobrin::studio::AddShippedKit(name, text); }

}  // extern "C"
