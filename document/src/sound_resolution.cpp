/*
 * Builds complete parameter value sets for single hits, kits and patterns from document text. Each
 * set is layered in a fixed order: defaults first, then the preset if one is named, then the
 * settings written in place, so later layers win. Kits give one set per pad; patterns take a pad's
 * set for a voice that plays a pad and build one for each other voice. ResolvePattern runs the
 * whole chain: parse, resolve and bind the kit, then resolve voices and rows, which need the
 * binding. The paths of the documents read are gathered in the inputs, and the first error ends
 * the work.
 */
#include "document/sound_resolution.h"

#include <map>
#include <utility>

#include "document/preset_file.h"

namespace tobrin::document {
namespace {

FileError At(const std::string& path, int line, int column, std::string message) {
  return FileError{path, line, column, std::move(message)};
}

// The file name of `path` without its folder and `extension`.
std::string Stem(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The strict size comparison keeps a name that is nothing but the extension: "a/b.kit" gives
  // "b", but "a/.kit" stays ".kit".
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    name.resize(name.size() - extension.size());
  return name;
}

// The path is the one the source reported, not the reference as written, so errors in the preset's
// settings name the document they stand in.
struct LoadedPreset {
  std::string path;
  Preset preset;
};

// The preset `reference` names, parsed.
Parsed<LoadedPreset> LoadPreset(const DocumentSource& source, const std::string& reference,
                                const std::string& baseFolder) {
  Parsed<DocumentText> found = source.Find(DocumentKind::kPreset, reference, baseFolder);
  if (!found.Ok()) return found.Error();
  Parsed<Preset> parsed = ParsePreset(found.Value().text, found.Value().path);
  if (!parsed.Ok()) return parsed.Error();
  return LoadedPreset{found.Value().path, std::move(parsed.Value())};
}

// `values` with the preset's settings applied; an error names the preset's place.
std::optional<FileError> ApplyPreset(const ParameterList& parameters, const LoadedPreset& preset,
                                     ParameterValues& values, const ResolutionOptions& options) {
  // Uses ResolveSettings, which does not refuse repeats; if a parameter occurs twice, the later
  // setting overwrites the earlier one. All settings are resolved before the first is applied, so
  // on error the values are unchanged.
  const auto resolved = ResolveSettings(parameters, preset.preset.settings, preset.path, options.hints);
  if (!resolved.Ok()) return resolved.Error();
  ApplySettings(values, resolved.Value());
  return std::nullopt;
}

}  // namespace

// The settings arrive already resolved, so only the preset can fail here. An empty reference means
// no preset, which leaves the inputs empty.
Parsed<ResolvedHit> ResolveHit(const ParameterList& parameters, const DocumentSource& source,
                               const std::string& presetReference, const std::string& baseFolder,
                               const std::vector<ResolvedSetting>& settings, const ResolutionOptions& options) {
  ResolvedHit hit;
  hit.values = DefaultValues(parameters);
  if (!presetReference.empty()) {
    Parsed<LoadedPreset> preset = LoadPreset(source, presetReference, baseFolder);
    if (!preset.Ok()) return preset.Error();
    if (auto error = ApplyPreset(parameters, preset.Value(), hit.values, options)) return *error;
    hit.inputs.push_back(preset.Value().path);
  }
  ApplySettings(hit.values, settings);
  return hit;
}

Parsed<ResolvedKit> ResolveKitText(const ParameterList& parameters, const DocumentSource& source, std::string_view text,
                                   const std::string& path, const ResolutionOptions& options) {
  ResolvedKit resolved;
  resolved.path = path;
  resolved.name = Stem(path, ".kit");
  const std::string folder = FolderOf(path);
  std::map<std::string, LoadedPreset> presets;  // by reference, each read once
  // Handed to ParseKit to judge preset references: an empty result accepts one, a text explains
  // why it is refused. Loading here also fills the map that the pad loop reads from, and a
  // reference seen before is accepted without another read.
  const KitPresetCheck check = [&](const std::string& reference) -> std::optional<std::string> {
    if (presets.count(reference) != 0) return std::nullopt;
    // References are looked up from the kit's own folder, not from the folder of whoever named the
    // kit.
    Parsed<LoadedPreset> preset = LoadPreset(source, reference, folder);
    if (!preset.Ok()) return preset.Error().Text();
    presets.emplace(reference, std::move(preset.Value()));
    return std::nullopt;
  };
  Parsed<Kit> kit = ParseKit(text, path, check);
  if (!kit.Ok()) return kit.Error();
  resolved.kit = std::move(kit.Value());
  // Follows the map's order, sorted by reference, not the order of the pads; a preset shared by
  // several pads is listed once.
  for (const auto& entry : presets) resolved.inputs.push_back(entry.second.path);
  for (const KitPad& pad : resolved.kit.pads) {
    ParameterValues values = DefaultValues(parameters);
    // The lookup below throws for a reference that is not in the map, so ParseKit must have passed
    // each pad's preset to the check.
    if (!pad.preset.empty())
      if (auto error = ApplyPreset(parameters, presets.at(pad.preset), values, options)) return *error;
    const auto settings = ResolveSettingList(parameters, pad.settings, path, options.hints);
    if (!settings.Ok()) return settings.Error();
    ApplySettings(values, settings.Value());
    // One entry per pad in pad order, so a pad's index also finds its values.
    resolved.padValues.push_back(std::move(values));
  }
  return resolved;
}

Parsed<ResolvedKit> ResolveKit(const ParameterList& parameters, const DocumentSource& source,
                               const std::string& reference, const std::string& baseFolder,
                               const ResolutionOptions& options) {
  Parsed<DocumentText> found = source.Find(DocumentKind::kKit, reference, baseFolder);
  if (!found.Ok()) return found.Error();
  Parsed<ResolvedKit> kit = ResolveKitText(parameters, source, found.Value().text, found.Value().path, options);
  // The kit's own path goes in front of its presets' paths, which ResolveKitText has already
  // listed.
  if (kit.Ok()) kit.Value().inputs.insert(kit.Value().inputs.begin(), found.Value().path);
  return kit;
}

Parsed<std::optional<ResolvedKit>> ResolvePatternKit(const ParameterList& parameters, const DocumentSource& source,
                                                     Pattern& pattern, const std::string& path,
                                                     const std::string& baseFolder, const ResolutionOptions& options) {
  // A pattern without a kit is a success with an empty optional, not an error.
  if (pattern.kit.empty()) return std::optional<ResolvedKit>();
  Parsed<ResolvedKit> kit = ResolveKit(parameters, source, pattern.kit, baseFolder, options);
  // The error moves to the place in the pattern that names the kit and carries the kit's own error
  // as text, so both places can be seen.
  if (!kit.Ok())
    return At(path, pattern.kitLine, pattern.kitColumn, "kit '" + pattern.kit + "': " + kit.Error().Text());
  // Must come before ResolvePatternVoices, which takes the pattern as const and goes by each
  // voice's pad number.
  if (auto error = BindKit(pattern, kit.Value().kit, path)) return *error;
  return std::optional<ResolvedKit>(std::move(kit.Value()));
}

Parsed<ResolvedPattern> ResolvePatternVoices(const ParameterList& parameters, const DocumentSource& source,
                                             const Pattern& pattern, const ResolvedKit* kit, const std::string& path,
                                             const std::string& baseFolder, const ResolutionOptions& options) {
  ResolvedPattern voices;
  // Only a pointer is kept, so the pattern must outlive the result and stay at the same address.
  voices.pattern = &pattern;
  for (const PatternVoice& voice : pattern.voices) {
    // A pad number of 0 or more marks a voice that plays a pad: it gets a copy of that pad's
    // finished values, and its own preset and settings are not consulted. A negative number marks
    // a voice with its own sound.
    if (voice.pad >= 0) {
      if (kit == nullptr) return At(path, voice.line, 1, "voice '" + voice.name + "' plays a pad, but no kit is bound");
      voices.voiceValues.push_back(kit->padValues[static_cast<std::size_t>(voice.pad)]);
      continue;
    }
    ParameterValues values = DefaultValues(parameters);
    if (!voice.preset.empty()) {
      const auto voiceError = [&](const std::string& reason) {
        return At(path, voice.line, voice.presetColumn, "voice '" + voice.name + "': " + reason);
      };
      // Refused before LoadPreset, so the source is never asked for it.
      if (voice.preset == "-") return voiceError("a voice's preset cannot be read from standard input");
      Parsed<LoadedPreset> preset = LoadPreset(source, voice.preset, baseFolder);
      if (!preset.Ok()) return voiceError(preset.Error().Text());
      // This error already names a place in the preset, so it is returned without the voice's
      // prefix.
      if (auto error = ApplyPreset(parameters, preset.Value(), values, options)) return *error;
    }
    const auto settings = ResolveSettingList(parameters, voice.settings, path, options.hints);
    if (!settings.Ok()) return settings.Error();
    ApplySettings(values, settings.Value());
    voices.voiceValues.push_back(std::move(values));
  }
  // Row settings are only resolved, not merged into any voice's values. Each row adds one entry,
  // even an empty one, so the entries line up with the pattern's rows.
  for (const PatternRow& row : pattern.rows) {
    const auto settings = ResolveSettingList(parameters, row.settings, path, options.hints);
    if (!settings.Ok()) return settings.Error();
    voices.rowSettings.push_back(settings.Value());
  }
  return voices;
}

Parsed<ResolvedPatternDocument> ResolvePattern(const ParameterList& parameters, const DocumentSource& source,
                                               std::string_view text, const std::string& path,
                                               const std::string& baseFolder, const ResolutionOptions& options) {
  Parsed<Pattern> parsed = ParsePattern(text, path);
  if (!parsed.Ok()) return parsed.Error();
  ResolvedPatternDocument document;
  // Held on the heap so that its address stays the same when the document is moved out; the
  // resolved voices keep a pointer to it.
  document.pattern = std::make_unique<Pattern>(std::move(parsed.Value()));
  Pattern& pattern = *document.pattern;
  Parsed<std::optional<ResolvedKit>> kit = ResolvePatternKit(parameters, source, pattern, path, baseFolder, options);
  if (!kit.Ok()) return kit.Error();
  document.kit = std::move(kit.Value());
  // Copies the kit's path and its presets' paths, so the loop at the end has to add only the
  // presets that voices name themselves.
  if (document.kit) document.inputs = document.kit->inputs;
  Parsed<ResolvedPattern> voices =
      ResolvePatternVoices(parameters, source, pattern, document.kit ? &*document.kit : nullptr, path, baseFolder, options);
  if (!voices.Ok()) return voices.Error();
  document.voices = std::move(voices.Value());
  for (const PatternVoice& voice : pattern.voices)
    if (voice.pad < 0 && !voice.preset.empty()) {
      // Looked up again only for its path, since the resolved voices do not carry it. Voices that
      // share a preset each add an entry.
      Parsed<DocumentText> found = source.Find(DocumentKind::kPreset, voice.preset, baseFolder);
      if (found.Ok()) document.inputs.push_back(found.Value().path);
    }
  return document;
}

}  // namespace tobrin::document
