#include "module/value_text.h"

#include <cstdio>
#include <cstring>

#include "params/parameter_table.h"

namespace tobrin {
namespace {

char gValueText[kValueTextCapacity];

void WriteText(const char* text) {
  std::strncpy(gValueText, text, kValueTextCapacity - 1);
  gValueText[kValueTextCapacity - 1] = '\0';
}

constexpr double kAmplitudeTextScale = 1.0 / 254.0;
constexpr double kFadeSecondsPerStep = static_cast<double>(0.03937008f);  // 10/254 as a float

}  // namespace

const char* ParameterValueText(int32_t index, int32_t value) {
  if (index < 0 || index >= static_cast<int32_t>(kParameterCount)) return nullptr;
  const std::size_t i = static_cast<std::size_t>(index);
  if (i == kF1WaveIndex) {
    if (value == 0)
      WriteText("Sine");
    else
      std::snprintf(gValueText, sizeof gValueText, "Noise %d", value);
    return gValueText;
  }
  if (i == kF2WaveIndex) {
    // Labels as hosts have always shown them; 1 selects the sawtooth table.
    static constexpr const char* kLabels[] = {"Sine", "Square", "Saw"};
    if (value >= 0 && value < 3) WriteText(kLabels[value]);
    return gValueText;
  }
  if (i == kF3ModeIndex) {
    static constexpr const char* kLabels[] = {"Normal", "Sub", "FM osc2", "Ringmod osc2"};
    if (value >= 0 && value < 4) WriteText(kLabels[value]);
    return gValueText;
  }
  if (i == kTriggerIndex) return nullptr;
  const std::size_t oscillator = (i - 1) / kParametersPerGroup + 1;
  if (i == GroupParameterIndex(oscillator, GroupField::Amplitude)) {
    std::snprintf(gValueText, sizeof gValueText, "%1.2f", static_cast<double>(value) * kAmplitudeTextScale);
    return gValueText;
  }
  if (i == GroupParameterIndex(oscillator, GroupField::FadeLength)) {
    std::snprintf(gValueText, sizeof gValueText, "%1.2fs", static_cast<double>(value) * kFadeSecondsPerStep);
    return gValueText;
  }
  return nullptr;
}

}  // namespace tobrin
