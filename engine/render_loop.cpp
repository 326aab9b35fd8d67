#include "engine/engine.h"
#include "engine/fade.h"
#include "engine/oscillator_step.h"

namespace tobrin {
namespace {

// Oscillator 3's uses.
constexpr int32_t kModeAdd = 0;
constexpr int32_t kModeSubtract = 1;
constexpr int32_t kModeFrequencyModulation = 2;
constexpr int32_t kModeRing = 3;

constexpr uint32_t kNoiseMultiplier = 196314165u;
constexpr uint32_t kNoiseIncrement = 907633515u;
// Oscillator 2's phase push per unit of oscillator 3 (pi/16384 as a float).
constexpr double kModulationDepth = static_cast<double>(0.0001917476f);
constexpr double kRingScale = 1.0 / 32768.0;

inline float NextNoise(VoiceState& voice) {
  if (voice.noiseHold == 0) {
    voice.noiseHold = voice.osc1Wave;
    voice.noiseState = voice.noiseState * kNoiseMultiplier + kNoiseIncrement;
  }
  const double value = static_cast<int16_t>(static_cast<uint16_t>(voice.noiseState >> 16));
  voice.noiseHold -= 1;
  return static_cast<float>(value * static_cast<double>(voice.amplitude[0]));
}

// Moves oscillator k's fade one step and sets the gain of its next sample.
inline void StepFade(VoiceState& voice, int k) {
  voice.fadePosition[k] = static_cast<float>(static_cast<double>(voice.fadeStep[k]) + static_cast<double>(voice.fadePosition[k]));
  const double x = voice.fadePosition[k];
  if (x > static_cast<double>(voice.fadeEnd[k])) voice.active[k] = 0;
  if (x >= 1.0)
    voice.amplitude[k] = 0.0f;
  else
    voice.amplitude[k] = static_cast<float>((fadeShape(x) + static_cast<double>(voice.fadeEndTerm[k])) *
                                            static_cast<double>(voice.peakAmplitude[k]) * static_cast<double>(voice.fadeNorm[k]));
}

}  // namespace

bool RenderVoice(VoiceState& voice, float* buffer, int32_t count) {
  if (voice.playing == 0) return false;
  const int32_t mode = voice.osc3Mode;
  for (int32_t n = 0; n < count; ++n) {
    float mix = 0.0f;
    if (voice.active[0] != 0) mix = voice.osc1Wave == 0 ? static_cast<float>(StepOscillator(voice, 0)) : NextNoise(voice);

    float o3 = 0.0f;
    if (voice.active[2] != 0) {
      o3 = static_cast<float>(StepOscillator(voice, 2));
      if (mode == kModeSubtract) o3 = -o3;
      if (mode == kModeAdd || mode == kModeSubtract) mix = static_cast<float>(static_cast<double>(o3) + static_cast<double>(mix));
    }
    if (voice.active[1] != 0) {
      if (mode == kModeFrequencyModulation)
        voice.phase[1] = static_cast<float>(static_cast<double>(o3) * kModulationDepth + static_cast<double>(voice.phase[1]));
      double o2 = StepOscillator(voice, 1);
      if (mode == kModeRing) o2 = o2 * static_cast<double>(o3) * kRingScale;
      mix = static_cast<float>(o2 + static_cast<double>(mix));
    }
    buffer[n] = mix;

    for (int k = 0; k < 3; ++k)
      if (voice.active[k] != 0) StepFade(voice, k);
  }
  if (mode == kModeFrequencyModulation && voice.active[1] == 0) voice.active[2] = 0;
  if (voice.active[0] == 0 && voice.active[1] == 0 && voice.active[2] == 0) voice.playing = 0;
  return true;
}

}  // namespace tobrin
