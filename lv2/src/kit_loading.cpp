/*
 * Turns kit text into the parameter values, note, choke group, level and pan of each pad. While
 * ParseKit runs, a callback reads and parses the presets it is asked about and keeps them.
 * BuildKit then layers defaults, preset settings and the pad's own settings in that order, so that
 * the later ones win. The first error ends the build with its text in load.error.
 */
#include "lv2/kit_loading.h"

#include <map>
#include <utility>

#include "document/file_reference.h"
#include "document/kit_file.h"
#include "document/parameter_list.h"
#include "document/preset_file.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"
#include "document_files/bounded_file.h"

namespace tobrin::lv2 {
namespace {

using namespace tobrin_document;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A plain name such as "Deep" means Deep.preset in presetFolder. A relative path starts from the
// kit's folder: with the kit in /kits, sub/a.preset gives /kits/sub/a.preset.
std::string PresetPath(const std::string& reference, const std::string& kitFolder, const std::string& presetFolder) {
  if (!IsFilePath(reference, ".preset")) return presetFolder + "/" + reference + ".preset";
  if (reference.front() == '/' || kitFolder.empty()) return reference;
  return kitFolder + "/" + reference;
}

}  // namespace

bool ReadKitText(const std::string& path, std::string& text, std::string& error) {
  Parsed<std::string> read = ReadBoundedFile(path, kMaxKitFileBytes);
  if (!read.Ok()) {
    error = "cannot read '" + path + "': " + read.Error().message;
    return false;
  }
  text = std::move(read.Value());
  return true;
}

KitLoad BuildKit(const std::string& text, const std::string& path, const std::string& presetFolder) {
  KitLoad load;
  const std::string kitFolder = FolderOf(path);
  std::map<std::string, std::pair<std::string, Preset>> presets;  // reference -> (path, preset)
  const KitPresetCheck check = [&](const std::string& reference) -> std::optional<std::string> {
    // The cache is keyed by the reference as written, so pads that share one cause a single read.
    if (presets.count(reference) != 0) return std::nullopt;
    const std::string presetPath = PresetPath(reference, kitFolder, presetFolder);
    std::string presetText, error;
    if (!ReadKitText(presetPath, presetText, error)) {
      if (!IsFilePath(reference, ".preset")) error += " (no shipped preset '" + reference + "')";
      return error;
    }
    Parsed<Preset> parsed = ParsePreset(presetText, presetPath);
    if (!parsed.Ok()) return parsed.Error().Text();
    presets.emplace(reference, std::make_pair(presetPath, std::move(parsed.Value())));
    return std::nullopt;
  };
  const Parsed<Kit> kit = ParseKit(text, path, check);
  if (!kit.Ok()) {
    load.error = kit.Error().Text();
    return load;
  }
  const ParameterList& parameters = TableParameters();
  load.data.padCount = static_cast<uint32_t>(kit.Value().pads.size());
  for (std::size_t p = 0; p < kit.Value().pads.size(); ++p) {
    const KitPad& pad = kit.Value().pads[p];
    ParameterValues values = DefaultValues(parameters);
    if (!pad.preset.empty()) {
      // Relies on the check above having stored this reference during ParseKit; at() throws for
      // one that is not there.
      const auto& [presetPath, preset] = presets.at(pad.preset);
      const auto resolved = ResolveSettings(parameters, preset.settings, presetPath);
      if (!resolved.Ok()) {
        load.error = resolved.Error().Text();
        return load;
      }
      ApplySettings(values, resolved.Value());
    }
    const auto resolved = ResolveSettings(parameters, pad.settings, path);
    if (!resolved.Ok()) {
      load.error = resolved.Error().Text();
      return load;
    }
    ApplySettings(values, resolved.Value());
    KitPadData& data = load.data.pads[p];
    ClearParameterBlock(data.values);
    for (const ParameterSpec& spec : parameters) {
      const int64_t value = values[static_cast<std::size_t>(spec.index)];
      // A value equal to noValue is not written, which leaves the entry as ClearParameterBlock set
      // it. A negative value goes in as its 32-bit pattern: -3 becomes 4294967293.
      if (value != spec.noValue) WriteParameter(data.values, static_cast<std::size_t>(spec.index), static_cast<uint32_t>(value));
    }
    data.note = static_cast<uint8_t>(pad.note);
    data.chokeGroup = static_cast<int8_t>(pad.chokeGroup);
    // Hundredths to units: -650 becomes -6.5 dB.
    data.levelDb = static_cast<float>(pad.levelHundredths) / 100.0f;
    data.pan = static_cast<float>(pad.panHundredths) / 100.0f;
  }
  // Set last: after an early return the data may hold only the first pads, so ok has to be checked
  // before the data is used.
  load.ok = true;
  return load;
}

}  // namespace tobrin::lv2
