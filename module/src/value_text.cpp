#include "module/value_text.h"

#include <cstdio>
#include <cstring>

#include "engine/fade.h"
#include "params/machine_rate.h"
#include "params/parameter_table.h"

namespace tobrin {
namespace {

char gValueText[kValueTextCapacity];

void WriteText(const char* text) {
  std::strncpy(gValueText, text, kValueTextCapacity - 1);
  gValueText[kValueTextCapacity - 1] = '\0';
}

constexpr double kAmplitudeTextScale = 1.0 / 254.0;
constexpr double kSamplesPerSecond = kMachineRate;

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
    // The table that plays; other values are ignored by the engine.
    static constexpr const char* kLabels[] = {"Sine", "Saw", "Square"};
    if (value < 0 || value >= 3) return nullptr;
    WriteText(kLabels[value]);
    return gValueText;
  }
  if (i == kF3ModeIndex) {
    // Any other mode runs oscillator 3 without mixing it in.
    static constexpr const char* kLabels[] = {"Normal", "Sub", "FM osc2", "Ringmod osc2"};
    WriteText(value >= 0 && value < 4 ? kLabels[value] : "Silent");
    return gValueText;
  }
  if (i == kTriggerIndex) return nullptr;
  const std::size_t oscillator = (i - 1) / kParametersPerGroup + 1;
  if (i == GroupParameterIndex(oscillator, GroupField::Amplitude)) {
    std::snprintf(gValueText, sizeof gValueText, "%1.2f", static_cast<double>(value) * kAmplitudeTextScale);
    return gValueText;
  }
  if (i == GroupParameterIndex(oscillator, GroupField::FadeLength)) {
    // The length the engine gives this value, in seconds; a value that no
    // byte of the block can hold never sounds, so it has no text.
    if (value < 0 || value > 255) return nullptr;
    const double seconds = static_cast<double>(fadeLengthSamples(static_cast<uint32_t>(value))) / kSamplesPerSecond;
    std::snprintf(gValueText, sizeof gValueText, "%1.2fs", seconds);
    return gValueText;
  }
  return nullptr;
}

}  // namespace tobrin
