// The C functions the studio page and its audio worklet call in the
// WebAssembly module: the parameter table and value texts, preset and
// setting text through the document library, offline note renders, and
// real-time voices driven the way a host drives the module (a set-up voice;
// values into the block, then ApplyParameters; then Render), calling the
// engine as the module's instance class does, and patterns: parsed, edited,
// written back and rendered by the document library's sequencer over such
// voices, as `tobrin render` plays them over module instances.
//
// Strings returned stay valid until the next call that returns one of the
// same kind. Values are passed as one int32 per parameter, in host order.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/file_reference.h"
#include "document/kit_file.h"
#include "instrument/pad_voice.h"
#include "document/pattern_file.h"
#include "document/pattern_sequencer.h"
#include "document/pattern_text.h"
#include "document/preset_file.h"
#include "document/setting.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"
#include "engine/engine.h"
#include "engine/voice_state.h"
#include "module/value_text.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace {

namespace doc = tobrin_document;
using tobrin::kParameterCount;
using tobrin::kParameters;

constexpr int32_t kRenderBlock = 256;  // the block `tobrin render` renders in
constexpr int32_t kVoiceBlock = 128;   // one audio worklet quantum

std::string gText;                       // the last returned string
std::string gError;                      // the last parse or resolve error
int32_t gValues[kParameterCount];        // the values of the last parse
std::vector<float> gSamples;             // the last offline render
float gVoiceBuffer[kVoiceBlock];         // a voice's output, one quantum

bool ValidIndex(int32_t index) { return index >= 0 && index < static_cast<int32_t>(kParameterCount); }

const char* Keep(std::string text) {
  gText = std::move(text);
  return gText.c_str();
}

void StoreValues(const doc::ParameterValues& values) {
  for (std::size_t i = 0; i < kParameterCount; ++i) gValues[i] = static_cast<int32_t>(values[i]);
}

doc::ParameterValues ValuesOf(const int32_t* values) {
  return doc::ParameterValues(values, values + kParameterCount);
}

// Resolves `settings` over the defaults into gValues, or records the error.
bool ResolveIntoValues(const std::vector<doc::Setting>& settings, const std::string& path) {
  const doc::ParameterList& parameters = doc::TableParameters();
  const auto resolved = doc::ResolveSettings(parameters, settings, path);
  if (!resolved.Ok()) {
    gError = resolved.Error().Text();
    return false;
  }
  doc::ParameterValues values = doc::DefaultValues(parameters);
  doc::ApplySettings(values, resolved.Value());
  StoreValues(values);
  return true;
}

// One voice and the block through which its values arrive.
struct StudioVoice {
  tobrin::VoiceState voice;
  tobrin::ParameterBlock block;

  StudioVoice() {
    tobrin::ConstructVoice(voice);
    tobrin::SetupVoice(voice);
    tobrin::ClearParameterBlock(block);
  }
  void Apply() {
    tobrin::ApplyParameters(voice, block);
    tobrin::ClearParameterBlock(block);
  }
};

// Writes every value that is not its parameter's no-value mark.
void WriteValues(tobrin::ParameterBlock& block, const int32_t* values) {
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (values[i] != kParameters[i].noValue) WriteParameter(block, i, static_cast<uint32_t>(values[i]));
}

// A studio voice as the sequencer drives it.
class EngineVoice final : public doc::SequencedVoice {
 public:
  // Sets up the voice with its start values applied, as the tool sets up
  // a module instance for a pattern's voice.
  explicit EngineVoice(const doc::ParameterValues& values) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
      if (values[i] != kParameters[i].noValue) WriteParameter(voice_.block, i, static_cast<uint32_t>(values[i]));
    voice_.Apply();
  }
  void SetValue(int index, int64_t value) override {
    WriteParameter(voice_.block, static_cast<std::size_t>(index), static_cast<uint32_t>(value));
  }
  void Apply() override { voice_.Apply(); }
  bool Render(float* buffer, int32_t count) override { return tobrin::RenderVoice(voice_.voice, buffer, count); }

 private:
  StudioVoice voice_;
};

// Appends the mix to gSamples (reserved beforehand).
class SamplesSink final : public doc::SampleSink {
 public:
  bool Write(const float* samples, int32_t count) override {
    gSamples.insert(gSamples.end(), samples, samples + count);
    return true;
  }
};

std::map<std::string, std::string> gShippedPresets;  // name -> preset text
std::map<std::string, std::string> gShippedKits;     // name -> kit text
std::optional<doc::Pattern> gPattern;                // the open pattern, as edited

// The open pattern's kit with each pad's start values.
struct OpenKit {
  doc::Kit kit;
  std::vector<doc::ParameterValues> padValues;
};
std::optional<OpenKit> gKit;
std::string gPatternPath;
bool gPatternCut = false;  // the last pattern render reached its length limit

doc::FileError PatternError(int line, int column, std::string message) {
  return doc::FileError{gPatternPath, line, column, std::move(message)};
}

// Applies shipped preset `reference` (by name) to `values`; the reason on failure.
std::optional<std::string> ApplyShippedPreset(const std::string& reference, doc::ParameterValues& values) {
  if (doc::IsFilePath(reference, ".preset"))
    return "the studio names presets by their shipped name, not by file ('" + reference + "')";
  const auto shipped = gShippedPresets.find(reference);
  if (shipped == gShippedPresets.end()) return "no shipped preset '" + reference + "'";
  const std::string presetPath = reference + ".preset";
  const auto preset = doc::ParsePreset(shipped->second, presetPath);
  if (!preset.Ok()) return preset.Error().Text();
  const auto settings = doc::ResolveSettings(doc::TableParameters(), preset.Value().settings, presetPath);
  if (!settings.Ok()) return settings.Error().Text();
  doc::ApplySettings(values, settings.Value());
  return std::nullopt;
}

// Reads shipped kit `reference` (by name) with its pads' start values, and
// binds its pads to `pattern`'s rows, as `tobrin render` does.
doc::Parsed<OpenKit> LoadKit(doc::Pattern& pattern) {
  const std::string& reference = pattern.kit;
  const auto fail = [&](const std::string& reason) {
    return PatternError(pattern.kitLine, pattern.kitColumn, "kit '" + reference + "': " + reason);
  };
  if (doc::IsFilePath(reference, ".kit")) return fail("the studio names kits by their shipped name, not by file");
  const auto shipped = gShippedKits.find(reference);
  if (shipped == gShippedKits.end()) return fail("no shipped kit '" + reference + "'");
  const std::string kitPath = reference + ".kit";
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
    open.padValues.push_back(std::move(values));
  }
  if (auto error = doc::BindKit(pattern, open.kit, gPatternPath)) return *error;
  return open;
}

// Resolves the open pattern's voices (shipped presets by name, then the
// voice's settings, over the defaults; a kit's pads their own values) and
// rows, as `tobrin render` does.
doc::Parsed<doc::ResolvedPattern> ResolvePattern(const doc::Pattern& pattern, const OpenKit* kit) {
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
      if (auto reason = ApplyShippedPreset(voice.preset, values))
        return PatternError(voice.line, voice.presetColumn, "voice '" + voice.name + "': " + *reason);
    }
    const auto settings = doc::ResolveSettings(parameters, voice.settings, gPatternPath);
    if (!settings.Ok()) return settings.Error();
    doc::ApplySettings(values, settings.Value());
    resolved.voiceValues.push_back(std::move(values));
  }
  for (const doc::PatternRow& row : pattern.rows) {
    const auto settings = doc::ResolveSettings(parameters, row.settings, gPatternPath);
    if (!settings.Ok()) return settings.Error();
    resolved.rowSettings.push_back(settings.Value());
  }
  return resolved;
}

// The open pattern's row of voice `voice` at `tick`, or rows.end().
std::vector<doc::PatternRow>::iterator FindRow(int32_t voice, int64_t tick) {
  auto& rows = gPattern->rows;
  return std::find_if(rows.begin(), rows.end(), [&](const doc::PatternRow& r) { return r.voice == voice && r.tick == tick; });
}

bool ValidCell(int32_t voice, int32_t tick) {
  return gPattern && voice >= 0 && voice < static_cast<int32_t>(gPattern->voices.size()) && tick >= 0 &&
         tick < gPattern->length;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_count() { return static_cast<int32_t>(kParameterCount); }
EMSCRIPTEN_KEEPALIVE const char* studio_parameter_name(int32_t i) { return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].name : ""; }
EMSCRIPTEN_KEEPALIVE const char* studio_parameter_description(int32_t i) {
  return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].description : "";
}
// The name a setting uses: "F2", or "Amp1:2" for a shared name.
EMSCRIPTEN_KEEPALIVE const char* studio_parameter_label(int32_t i) {
  return ValidIndex(i) ? Keep(doc::ParameterLabel(doc::TableParameters(), i)) : "";
}
EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_oscillator(int32_t i) { return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].oscillator : -1; }
EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_minimum(int32_t i) { return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].minimum : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_maximum(int32_t i) { return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].maximum : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_default(int32_t i) { return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].defaultValue : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_no_value(int32_t i) { return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].noValue : 0; }
// Whether the parameter picks one of a few named choices (F1wave, F2wave, F3mode).
EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_is_selector(int32_t i) {
  if (!ValidIndex(i) || i == static_cast<int32_t>(tobrin::kTriggerIndex)) return 0;
  return (static_cast<std::size_t>(i) - 1) % tobrin::kParametersPerGroup == static_cast<std::size_t>(tobrin::GroupField::Selector) ? 1 : 0;
}

// The module's text for `value`, or null where the parameter has none.
EMSCRIPTEN_KEEPALIVE const char* studio_value_text(int32_t i, int32_t value) { return tobrin::ParameterValueText(i, value); }

// Parses preset text over the defaults into studio_values(); 0 on error
// (studio_error() holds "path:line:column: message").
EMSCRIPTEN_KEEPALIVE int32_t studio_parse_preset(const char* text, const char* path) {
  const auto preset = doc::ParsePreset(text, path);
  if (!preset.Ok()) {
    gError = preset.Error().Text();
    return 0;
  }
  return ResolveIntoValues(preset.Value().settings, path) ? 1 : 0;
}

// Parses whitespace-separated settings ("F1=300 Amp1:2=60") over the
// defaults into studio_values(); 0 on error.
EMSCRIPTEN_KEEPALIVE int32_t studio_parse_settings(const char* text, const char* path) {
  std::vector<doc::Setting> settings;
  const std::string all = text;
  std::size_t at = 0;
  while (at < all.size()) {
    if (all[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(all.find(' ', at), all.size());
    const auto setting = doc::ParseSetting(std::string_view(all).substr(at, end - at), path, 1, static_cast<int>(at) + 1,
                                           doc::SettingSpacing::None);
    if (!setting.Ok()) {
      gError = setting.Error().Text();
      return 0;
    }
    settings.push_back(setting.Value());
    at = end;
  }
  return ResolveIntoValues(settings, path) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t* studio_values() { return gValues; }
EMSCRIPTEN_KEEPALIVE const char* studio_error() { return gError.c_str(); }

// "F1=300 Amp1:2=60" for the values that differ from the defaults, or "defaults".
EMSCRIPTEN_KEEPALIVE const char* studio_describe_values(const int32_t* values) {
  return Keep(doc::DescribeValues(doc::TableParameters(), ValuesOf(values)));
}

// A preset file's text for `values`, under the comment line `comment`.
EMSCRIPTEN_KEEPALIVE const char* studio_preset_text(const int32_t* values, const char* comment) {
  return Keep(doc::PresetText(doc::TableParameters(), ValuesOf(values), comment));
}

// Renders one note of `values` at `volume` as `tobrin render` does (blocks
// of 256 samples until Render returns false, at most `maxSamples`) into
// studio_samples(); returns the sample count.
EMSCRIPTEN_KEEPALIVE int32_t studio_render(const int32_t* values, int32_t volume, int32_t maxSamples) {
  gSamples.clear();
  gSamples.reserve(static_cast<std::size_t>(std::max(maxSamples, 0)));  // one allocation, no copies
  StudioVoice note;
  WriteValues(note.block, values);
  WriteParameter(note.block, tobrin::kTriggerIndex, static_cast<uint32_t>(volume));
  note.Apply();
  float block[kRenderBlock];
  while (static_cast<int32_t>(gSamples.size()) < maxSamples) {
    const int32_t count = std::min(kRenderBlock, maxSamples - static_cast<int32_t>(gSamples.size()));
    if (!tobrin::RenderVoice(note.voice, block, count)) break;
    gSamples.insert(gSamples.end(), block, block + count);
  }
  return static_cast<int32_t>(gSamples.size());
}
EMSCRIPTEN_KEEPALIVE float* studio_samples() { return gSamples.data(); }

// A voice for real-time use: set up, with a cleared block. Called before
// audio starts (it allocates).
EMSCRIPTEN_KEEPALIVE StudioVoice* studio_voice_create() { return new StudioVoice; }
// Stores one value in the voice's block; applied by studio_voice_apply.
EMSCRIPTEN_KEEPALIVE void studio_voice_set(StudioVoice* voice, int32_t i, int32_t value) {
  if (ValidIndex(i)) WriteParameter(voice->block, static_cast<std::size_t>(i), static_cast<uint32_t>(value));
}
// ApplyParameters on the block, then clears it for the next change.
EMSCRIPTEN_KEEPALIVE void studio_voice_apply(StudioVoice* voice) { voice->Apply(); }
// Stops the voice's note, as a host's Halt does.
EMSCRIPTEN_KEEPALIVE void studio_voice_halt(StudioVoice* voice) { tobrin::HaltVoice(voice->voice); }
// Renders `count` (at most 128) samples into studio_voice_buffer(); 0 and
// silence when the voice is not playing.
EMSCRIPTEN_KEEPALIVE int32_t studio_voice_render(StudioVoice* voice, int32_t count) {
  if (count < 0 || count > kVoiceBlock) return 0;
  if (tobrin::RenderVoice(voice->voice, gVoiceBuffer, count)) return 1;
  for (int32_t n = 0; n < count; ++n) gVoiceBuffer[n] = 0.0f;
  return 0;
}
EMSCRIPTEN_KEEPALIVE float* studio_voice_buffer() { return gVoiceBuffer; }

// Makes a shipped preset known by name to the patterns opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_preset(const char* name, const char* text) { gShippedPresets[name] = text; }
// Makes a shipped kit known by name to the patterns opened after it.
EMSCRIPTEN_KEEPALIVE void studio_add_shipped_kit(const char* name, const char* text) { gShippedKits[name] = text; }

// Opens pattern text as the pattern the calls below read, edit and render;
// 0 on error (studio_error() holds "path:line:column: message", as `tobrin
// render` gives it), leaving the open pattern as it was. Voices and kits
// name shipped presets and kits by name.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_open(const char* text, const char* path) {
  const std::string previousPath = gPatternPath;
  gPatternPath = path;
  auto parsed = doc::ParsePattern(text, gPatternPath);
  std::optional<doc::FileError> error;
  std::optional<OpenKit> kit;
  if (!parsed.Ok()) {
    error = parsed.Error();
  } else if (parsed.Value().rows.empty()) {
    error = doc::FileError{gPatternPath, 0, 0, "the pattern has no rows"};
  } else {
    if (!parsed.Value().kit.empty()) {
      auto loaded = LoadKit(parsed.Value());
      if (loaded.Ok())
        kit = std::move(loaded.Value());
      else
        error = loaded.Error();
    }
    if (!error) {
      const auto resolved = ResolvePattern(parsed.Value(), kit ? &*kit : nullptr);
      if (!resolved.Ok()) error = resolved.Error();
    }
  }
  if (error) {
    gError = error->Text();
    gPatternPath = previousPath;
    return 0;
  }
  gPattern = std::move(parsed.Value());
  gKit = std::move(kit);
  return 1;
}

EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_voice_count() { return gPattern ? static_cast<int32_t>(gPattern->voices.size()) : 0; }
EMSCRIPTEN_KEEPALIVE const char* studio_pattern_voice_name(int32_t v) {
  return gPattern && v >= 0 && v < studio_pattern_voice_count() ? gPattern->voices[static_cast<std::size_t>(v)].name.c_str() : "";
}
// The preset a voice names ("" for none).
EMSCRIPTEN_KEEPALIVE const char* studio_pattern_voice_preset(int32_t v) {
  return gPattern && v >= 0 && v < studio_pattern_voice_count() ? gPattern->voices[static_cast<std::size_t>(v)].preset.c_str() : "";
}
// Ticks in one pass, ticks per beat, passes, and the tempo in thousandths of a BPM.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_length() { return gPattern ? static_cast<int32_t>(gPattern->length) : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_ticks_per_beat() { return gPattern ? gPattern->ticksPerBeat : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_loops() { return gPattern ? gPattern->loops : 0; }
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_tempo() { return gPattern ? static_cast<int32_t>(gPattern->tempoThousandths) : 0; }

// The cell of voice `v` at `tick`: -1 no row, 0 a row of settings only,
// otherwise the hit's volume (1..255).
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_cell(int32_t v, int32_t tick) {
  if (!ValidCell(v, tick)) return -1;
  const auto row = FindRow(v, tick);
  return row == gPattern->rows.end() ? -1 : row->volume;
}
// Whether the row of voice `v` at `tick` changes settings.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_cell_has_settings(int32_t v, int32_t tick) {
  if (!ValidCell(v, tick)) return 0;
  const auto row = FindRow(v, tick);
  return row != gPattern->rows.end() && !row->settings.empty() ? 1 : 0;
}

// Sets the hit of voice `v` at `tick` to `volume` (1..255), or removes it
// (0): a row that also changes settings stays as a row of settings only.
// Rows stay in tick order. 0 for a cell or volume out of range.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_set_hit(int32_t v, int32_t tick, int32_t volume) {
  if (!ValidCell(v, tick) || volume < 0 || volume > 255) return 0;
  auto& rows = gPattern->rows;
  const auto row = FindRow(v, tick);
  if (row != rows.end()) {
    if (volume == 0 && row->settings.empty())
      rows.erase(row);
    else
      row->volume = volume;
    return 1;
  }
  if (volume == 0) return 1;
  doc::PatternRow added;
  added.tick = tick;
  added.voice = v;
  added.volume = volume;
  const auto after = std::find_if(rows.begin(), rows.end(), [&](const doc::PatternRow& r) { return r.tick > tick; });
  rows.insert(after, std::move(added));
  return 1;
}

// The open pattern as pattern file text.
EMSCRIPTEN_KEEPALIVE const char* studio_pattern_text() { return gPattern ? Keep(doc::PatternText(*gPattern)) : ""; }

// Renders the open pattern as `tobrin render` does, at most `maxSamples`,
// into studio_samples(); returns the sample count, -1 on error (studio_error()).
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_render(int32_t maxSamples) {
  gSamples.clear();
  gPatternCut = false;
  if (!gPattern) {
    gError = "no pattern is open";
    return -1;
  }
  const auto resolved = ResolvePattern(*gPattern, gKit ? &*gKit : nullptr);
  if (!resolved.Ok()) {
    gError = resolved.Error().Text();
    return -1;
  }
  gSamples.reserve(static_cast<std::size_t>(std::max(maxSamples, 0)));  // one allocation, no copies
  std::vector<std::unique_ptr<EngineVoice>> voices;
  std::vector<doc::SequencedVoice*> sequenced;
  for (const doc::ParameterValues& values : resolved.Value().voiceValues) {
    voices.push_back(std::make_unique<EngineVoice>(values));
    sequenced.push_back(voices.back().get());
  }
  // Pads play at their level, with their choke group, as the tool plays them.
  const int trigger = static_cast<int>(tobrin::kTriggerIndex);
  std::vector<tobrin::instrument::ChokeGroup> chokeGroups(gKit ? gKit->kit.chokeGroups.size() : 0);
  std::vector<std::unique_ptr<tobrin::instrument::PadVoice>> pads;
  for (std::size_t v = 0; v < sequenced.size(); ++v) {
    const int pad = gPattern->voices[v].pad;
    if (!gKit || pad < 0) continue;
    const doc::KitPad& kitPad = gKit->kit.pads[static_cast<std::size_t>(pad)];
    tobrin::instrument::ChokeGroup* group = kitPad.chokeGroup < 0 ? nullptr : &chokeGroups[static_cast<std::size_t>(kitPad.chokeGroup)];
    pads.push_back(std::make_unique<tobrin::instrument::PadVoice>(*sequenced[v], trigger, kitPad.Gain(), group));
    sequenced[v] = pads.back().get();
  }
  SamplesSink sink;
  const auto sound = doc::StreamPattern(resolved.Value(), sequenced, trigger,
                                        doc::SequenceLength{maxSamples, false}, sink);
  gPatternCut = sound.cut;
  return static_cast<int32_t>(gSamples.size());
}
// Whether the last pattern render stopped at its length limit while sounding.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_cut() { return gPatternCut ? 1 : 0; }
// The first sample after the open pattern's passes: the loop's length.
EMSCRIPTEN_KEEPALIVE int32_t studio_pattern_passes_samples() {
  return gPattern ? static_cast<int32_t>(doc::PassesEndSample(*gPattern)) : 0;
}

}  // extern "C"
