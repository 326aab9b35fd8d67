// Kits for the kit designer: kit text read through the document library
// (presets resolved as a pattern's are) into pads the page shows and edits.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>

#include "document/kit_file.h"
#include "params/parameter_table.h"
#include "sound_sources.h"
#include "studio_results.h"

namespace {

std::optional<tobrin::studio::OpenKit> gKit;  // the last kit read
int32_t gPadValues[tobrin::kParameterCount];   // one pad's values, host order

const tobrin::document::KitPad* Pad(int32_t pad) {
  if (!gKit || pad < 0 || pad >= static_cast<int32_t>(gKit->kit.pads.size())) return nullptr;
  return &gKit->kit.pads[static_cast<std::size_t>(pad)];
}

}  // namespace

extern "C" {

// Reads kit text (`path` names it in messages); 0 on error, studio_error()
// holding "path:line:column: message". The last kit read stays otherwise.
EMSCRIPTEN_KEEPALIVE int32_t studio_kit_open(const char* text, const char* path) {
  auto open = tobrin::studio::ParseOpenKit(text, path);
  if (!open.Ok()) {
    tobrin::studio::SetError(open.Error().Text());
    return 0;
  }
  gKit = std::move(open.Value());
  return 1;
}

EMSCRIPTEN_KEEPALIVE int32_t studio_kit_pad_count() { return gKit ? static_cast<int32_t>(gKit->kit.pads.size()) : 0; }
EMSCRIPTEN_KEEPALIVE const char* studio_kit_pad_name(int32_t pad) { return Pad(pad) ? Pad(pad)->name.c_str() : ""; }
// The preset a pad names as written ("" for none).
EMSCRIPTEN_KEEPALIVE const char* studio_kit_pad_preset(int32_t pad) { return Pad(pad) ? Pad(pad)->preset.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE int32_t studio_kit_pad_note(int32_t pad) { return Pad(pad) ? Pad(pad)->note : -1; }
// Level in hundredths of a dB, pan in hundredths (-100 left .. 100 right).
EMSCRIPTEN_KEEPALIVE int32_t studio_kit_pad_level(int32_t pad) { return Pad(pad) ? Pad(pad)->levelHundredths : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_kit_pad_pan(int32_t pad) { return Pad(pad) ? Pad(pad)->panHundredths : 0; }
// The pad's choke group's name ("" for none).
EMSCRIPTEN_KEEPALIVE const char* studio_kit_pad_choke(int32_t pad) {
  const auto* p = Pad(pad);
  return p && p->chokeGroup >= 0 ? gKit->kit.chokeGroups[static_cast<std::size_t>(p->chokeGroup)].c_str() : "";
}
// The pad's start values (its preset, then its settings, over the defaults).
EMSCRIPTEN_KEEPALIVE int32_t* studio_kit_pad_values(int32_t pad) {
  if (!Pad(pad)) return nullptr;
  const auto& values = gKit->padValues[static_cast<std::size_t>(pad)];
  for (std::size_t i = 0; i < tobrin::kParameterCount; ++i) gPadValues[i] = static_cast<int32_t>(values[i]);
  return gPadValues;
}

// The MIDI note `text` names ("36", "C1", "Gb1"), or -1.
EMSCRIPTEN_KEEPALIVE int32_t studio_parse_note(const char* text) { return tobrin::document::ParseNote(text).value_or(-1); }
// The name of MIDI note 0..127 ("C1", "Gb1").
EMSCRIPTEN_KEEPALIVE const char* studio_note_name(int32_t note) {
  return note >= 0 && note <= 127 ? tobrin::studio::Keep(tobrin::document::NoteName(note)) : "";
}
// The gain of a level in hundredths of a dB, as a kit's pad plays it.
EMSCRIPTEN_KEEPALIVE double studio_level_gain(int32_t levelHundredths) {
  tobrin::document::KitPad pad;
  pad.levelHundredths = levelHundredths;
  return pad.Gain();
}

}  // extern "C"
