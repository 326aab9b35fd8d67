// Preset and setting text through the document library: parsed over the
// defaults into one array of values, and values written back as text.
// Values are passed as one int32 per parameter, in host order.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/preset_file.h"
#include "document/setting.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"
#include "params/parameter_table.h"
#include "studio_results.h"

namespace {

namespace doc = tobrin::document;
using tobrin::kParameterCount;

int32_t gValues[kParameterCount];  // the values of the last parse

doc::ParameterValues ValuesOf(const int32_t* values) { return doc::ParameterValues(values, values + kParameterCount); }

// Resolves `settings` over the defaults into gValues, or records the error.
bool ResolveIntoValues(const std::vector<doc::Setting>& settings, const std::string& path) {
  const doc::ParameterList& parameters = doc::TableParameters();
  const auto resolved = doc::ResolveSettings(parameters, settings, path);
  if (!resolved.Ok()) {
    tobrin::studio::SetError(resolved.Error().Text());
    return false;
  }
  doc::ParameterValues values = doc::DefaultValues(parameters);
  doc::ApplySettings(values, resolved.Value());
  for (std::size_t i = 0; i < kParameterCount; ++i) gValues[i] = static_cast<int32_t>(values[i]);
  return true;
}

}  // namespace

extern "C" {

// Parses preset text over the defaults into studio_values(); 0 on error
// (studio_error() holds "path:line:column: message").
EMSCRIPTEN_KEEPALIVE int32_t studio_parse_preset(const char* text, const char* path) {
  const auto preset = doc::ParsePreset(text, path);
  if (!preset.Ok()) {
    tobrin::studio::SetError(preset.Error().Text());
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
      tobrin::studio::SetError(setting.Error().Text());
      return 0;
    }
    settings.push_back(setting.Value());
    at = end;
  }
  return ResolveIntoValues(settings, path) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int32_t* studio_values() { return gValues; }

// "F1=300 Amp1:2=60" for the values that differ from the defaults, or "defaults".
EMSCRIPTEN_KEEPALIVE const char* studio_describe_values(const int32_t* values) {
  return tobrin::studio::Keep(doc::DescribeValues(doc::TableParameters(), ValuesOf(values)));
}

// A preset file's text for `values`, under the comment line `comment`.
EMSCRIPTEN_KEEPALIVE const char* studio_preset_text(const int32_t* values, const char* comment) {
  return tobrin::studio::Keep(doc::PresetText(doc::TableParameters(), ValuesOf(values), comment));
}

}  // extern "C"
