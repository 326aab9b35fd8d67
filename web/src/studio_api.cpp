// The C functions the studio page and its audio worklet call in the
// WebAssembly module: the parameter table and value texts, preset and
// setting text through the document library, offline note renders, and
// real-time voices driven the way a host drives the module (a set-up voice;
// values into the block, then ApplyParameters; then Render), calling the
// engine as the module's instance class does.
//
// Strings returned stay valid until the next call that returns one of the
// same kind. Values are passed as one int32 per parameter, in host order.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

}  // extern "C"
