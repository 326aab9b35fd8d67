#include "sound_sources.h"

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
std::map<std::string, std::string> gGivenFiles;      // file name -> text

// The text of a reference that names a file, or the reason there is none.
std::optional<std::string> GivenFile(const std::string& reference) {
  const auto given = gGivenFiles.find(reference);
  if (given == gGivenFiles.end()) return std::nullopt;
  return given->second;
}

}  // namespace

void AddShippedPreset(const std::string& name, const std::string& text) { gShippedPresets[name] = text; }
void AddShippedKit(const std::string& name, const std::string& text) { gShippedKits[name] = text; }
void AddGivenFile(const std::string& name, const std::string& text) { gGivenFiles[name] = text; }
void ClearGivenFiles() { gGivenFiles.clear(); }

std::optional<std::string> ApplyPreset(const std::string& reference, doc::ParameterValues& values) {
  std::string text, presetPath;
  if (doc::IsFilePath(reference, ".preset")) {
    const auto given = GivenFile(reference);
    if (!given) return "no file '" + reference + "' was given to the studio";
    text = *given;
    presetPath = reference;
  } else {
    const auto shipped = gShippedPresets.find(reference);
    if (shipped == gShippedPresets.end()) return "no shipped preset '" + reference + "'";
    text = shipped->second;
    presetPath = reference + ".preset";
  }
  const auto preset = doc::ParsePreset(text, presetPath);
  if (!preset.Ok()) return preset.Error().Text();
  const auto settings = doc::ResolveSettings(doc::TableParameters(), preset.Value().settings, presetPath);
  if (!settings.Ok()) return settings.Error().Text();
  doc::ApplySettings(values, settings.Value());
  return std::nullopt;
}

doc::Parsed<OpenKit> ParseOpenKit(const std::string& text, const std::string& kitPath) {
  const doc::KitPresetCheck check = [](const std::string& preset) {
    doc::ParameterValues scratch = doc::DefaultValues(doc::TableParameters());
    return ApplyPreset(preset, scratch);
  };
  auto parsed = doc::ParseKit(text, kitPath, check);
  if (!parsed.Ok()) return parsed.Error();
  OpenKit open;
  open.kit = std::move(parsed.Value());
  for (const doc::KitPad& pad : open.kit.pads) {
    doc::ParameterValues values = doc::DefaultValues(doc::TableParameters());
    if (!pad.preset.empty()) ApplyPreset(pad.preset, values);  // checked while parsing
    const auto settings = doc::ResolveSettings(doc::TableParameters(), pad.settings, kitPath);
    if (!settings.Ok()) return settings.Error();
    doc::ApplySettings(values, settings.Value());
    open.padValues.push_back(std::move(values));
  }
  return open;
}

doc::Parsed<OpenKit> LoadPatternKit(doc::Pattern& pattern, const std::string& patternPath) {
  const std::string& reference = pattern.kit;
  const auto fail = [&](const std::string& reason) {
    return doc::FileError{patternPath, pattern.kitLine, pattern.kitColumn, "kit '" + reference + "': " + reason};
  };
  std::string text, kitPath;
  if (doc::IsFilePath(reference, ".kit")) {
    const auto given = GivenFile(reference);
    if (!given) return fail("no file '" + reference + "' was given to the studio");
    text = *given;
    kitPath = reference;
  } else {
    const auto shipped = gShippedKits.find(reference);
    if (shipped == gShippedKits.end()) return fail("no shipped kit '" + reference + "'");
    text = shipped->second;
    kitPath = reference + ".kit";
  }
  auto open = ParseOpenKit(text, kitPath);
  if (!open.Ok()) return fail(open.Error().Text());
  if (auto error = doc::BindKit(pattern, open.Value().kit, patternPath)) return *error;
  return std::move(open.Value());
}

doc::Parsed<doc::ResolvedPattern> ResolvePattern(const doc::Pattern& pattern, const OpenKit* kit,
                                                 const std::string& patternPath) {
  const doc::ParameterList& parameters = doc::TableParameters();
  doc::ResolvedPattern resolved;
  resolved.pattern = &pattern;
  for (const doc::PatternVoice& voice : pattern.voices) {
    if (voice.pad >= 0) {
      resolved.voiceValues.push_back(kit->padValues[static_cast<std::size_t>(voice.pad)]);
      continue;
    }
    doc::ParameterValues values = doc::DefaultValues(parameters);
    if (!voice.preset.empty()) {
      if (auto reason = ApplyPreset(voice.preset, values))
        return doc::FileError{patternPath, voice.line, voice.presetColumn, "voice '" + voice.name + "': " + *reason};
    }
    const auto settings = doc::ResolveSettings(parameters, voice.settings, patternPath);
    if (!settings.Ok()) return settings.Error();
    doc::ApplySettings(values, settings.Value());
    resolved.voiceValues.push_back(std::move(values));
  }
  for (const doc::PatternRow& row : pattern.rows) {
    const auto settings = doc::ResolveSettings(parameters, row.settings, patternPath);
    if (!settings.Ok()) return settings.Error();
    resolved.rowSettings.push_back(settings.Value());
  }
  return resolved;
}

}  // namespace tobrin::studio

extern "C" {

// Makes a shipped preset known by name to the patterns and kits opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_preset(const char* name, const char* text) { tobrin::studio::AddShippedPreset(name, text); }
// Makes a shipped kit known by name to the patterns opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_kit(const char* name, const char* text) { tobrin::studio::AddShippedKit(name, text); }
// Gives the studio the file `name` for the patterns and kits opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_given_file(const char* name, const char* text) { tobrin::studio::AddGivenFile(name, text); }
EMSCRIPTEN_KEEPALIVE void studio_clear_given_files() { tobrin::studio::ClearGivenFiles(); }

}  // extern "C"
