/*
 * Turns a kit's text into the fixed-size KitData. The document library parses the text and
 * resolves its presets first, and an error from that step goes back unchanged before any pad is
 * filled. The resolved pads are then copied in order, each one's settings into a parameter block
 * and its level and pan into floats.
 */
#include "instrument/kit_loading.h"

#include "document/parameter_list.h"
#include "document/sound_resolution.h"
#include "document_files/folder_document_source.h"

namespace tobrin::instrument {

namespace doc = tobrin::document;

doc::Parsed<std::string> ReadKitText(const std::string& path) { return doc::BoundedFileReader(kMaxKitFileBytes)(path); }

doc::Parsed<KitData> BuildKit(const std::string& text, const std::string& path, const std::string& presetFolder) {
  // Kits name presets, never other kits: the kit folder is not looked in.
  const doc::FolderDocumentSource source(presetFolder, {}, doc::BoundedFileReader(kMaxKitFileBytes));
  const doc::ParameterList& parameters = doc::TableParameters();
  const doc::Parsed<doc::ResolvedKit> resolved = doc::ResolveKitText(parameters, source, text, path);
  if (!resolved.Ok()) return resolved.Error();
  const doc::ResolvedKit& kit = resolved.Value();
  KitData data;
  data.padCount = static_cast<uint32_t>(kit.kit.pads.size());
  for (std::size_t p = 0; p < kit.kit.pads.size(); ++p) {
    const doc::KitPad& pad = kit.kit.pads[p];
    KitPadData& padData = data.pads[p];
    // Cleared first because the loop below skips settings that have no value, and those entries
    // must not read as values.
    ClearParameterBlock(padData.values);
    for (const doc::ParameterSpec& spec : parameters) {
      const int64_t value = kit.padValues[p][static_cast<std::size_t>(spec.index)];
      if (value != spec.noValue)
        WriteParameter(padData.values, static_cast<std::size_t>(spec.index), static_cast<uint32_t>(value));
    }
    padData.note = static_cast<uint8_t>(pad.note);
    padData.chokeGroup = static_cast<int8_t>(pad.chokeGroup);
    // Hundredths become whole units here: -350 gives -3.5 dB.
    padData.levelDb = static_cast<float>(pad.levelHundredths) / 100.0f;
    padData.pan = static_cast<float>(pad.panHundredths) / 100.0f;
  }
  return data;
}

}  // namespace tobrin::instrument
