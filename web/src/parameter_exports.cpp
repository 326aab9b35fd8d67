// The parameter table, the module's value texts and the machine's sample
// rate for the page: the one source of what the controls show.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "document/parameter_list.h"
#include "document/tick_clock.h"
#include "module/value_text.h"
#include "params/parameter_label.h"
#include "params/parameter_table.h"
#include "studio_results.h"

namespace {

using tobrin::kParameterCount;
using tobrin::kParameters;

bool ValidIndex(int32_t index) { return index >= 0 && index < static_cast<int32_t>(kParameterCount); }

}  // namespace

extern "C" {

// The machine's sample rate in Hz: every sample the module renders is at it.
EMSCRIPTEN_KEEPALIVE int32_t studio_machine_rate() { return static_cast<int32_t>(tobrin::document::kSampleRate); }

EMSCRIPTEN_KEEPALIVE int32_t studio_parameter_count() { return static_cast<int32_t>(kParameterCount); }
EMSCRIPTEN_KEEPALIVE const char* studio_parameter_name(int32_t i) { return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].name : ""; }
EMSCRIPTEN_KEEPALIVE const char* studio_parameter_description(int32_t i) {
  return ValidIndex(i) ? kParameters[static_cast<std::size_t>(i)].description : "";
}
// The name a setting uses: "F2", or "Amp1:2" for a shared name.
EMSCRIPTEN_KEEPALIVE const char* studio_parameter_label(int32_t i) {
  return ValidIndex(i) ? tobrin::studio::Keep(tobrin::document::ParameterLabel(tobrin::document::TableParameters(), i)) : "";
}
// The friendly label hosts show, without its oscillator ("Freq sweep
// steepness"; "Osc 1: " before it in the plugin), for a group parameter.
EMSCRIPTEN_KEEPALIVE const char* studio_parameter_friendly_label(int32_t i) {
  return ValidIndex(i) && i != static_cast<int32_t>(tobrin::kTriggerIndex)
             ? tobrin::studio::Keep(tobrin::FriendlyLabelWords(static_cast<std::size_t>(i)))
             : "";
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

}  // extern "C"
