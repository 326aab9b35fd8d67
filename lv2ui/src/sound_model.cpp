/*
 * Holds one value per control and tells listeners about changes. Set quantizes, stores and then
 * notifies, so a listener that reads the model back sees the new value.
 */
#include "lv2ui/sound_model.h"

#include "params/parameter_table.h"

namespace tobrin::ui {

namespace {

// The index comes from the address, so the argument must be an element of Controls() itself, never
// a copy.
std::size_t IndexOf(const ControlSpec& control) { return static_cast<std::size_t>(&control - Controls().data()); }

}  // namespace

SoundModel::SoundModel() {
  for (const ControlSpec& control : Controls()) values_.push_back(control.defaultValue);
}

double SoundModel::Value(const ControlSpec& control) const { return values_[IndexOf(control)]; }

void SoundModel::Set(const ControlSpec& control, double value, ChangeSource source, bool always) {
  const double quantized = Quantize(control, value);
  double& stored = values_[IndexOf(control)];
  // Comparing quantized values keeps moves smaller than a step silent, unless the caller asks for
  // notice regardless.
  if (quantized == stored && !always) return;
  stored = quantized;
  for (const Listener& listener : listeners_) listener(control, quantized, source);
}

tobrin::document::ParameterValues SoundModel::ParameterValues() const {
  tobrin::document::ParameterValues values(kParameterCount);
  values[kTriggerIndex] = kParameters[kTriggerIndex].noValue;
  for (const ControlSpec& control : Controls()) {
    if (control.kind != ControlKind::OutputLevel) values[control.parameter] = static_cast<int64_t>(Value(control));
  }
  return values;
}

}  // namespace tobrin::ui
