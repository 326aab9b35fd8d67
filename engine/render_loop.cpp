#include <array>
#include <utility>

#include "engine/engine.h"
#include "engine/fade_envelope.h"
#include "engine/oscillator_step.h"

namespace tobrin {
namespace {

// Oscillator 3's uses; every other value steps it unheard.
constexpr int32_t kModeAdd = 0;
constexpr int32_t kModeSubtract = 1;
constexpr int32_t kModeFrequencyModulation = 2;
constexpr int32_t kModeRing = 3;
constexpr int32_t kModeUnheard = 4;
constexpr int kModeClasses = 5;

constexpr uint32_t kNoiseMultiplier = 196314165u;
constexpr uint32_t kNoiseIncrement = 907633515u;
// Oscillator 2's phase push per unit of oscillator 3 (pi/16384 as a float).
constexpr double kModulationDepth = static_cast<double>(0.0001917476f);
constexpr double kRingScale = 1.0 / 32768.0;

// Which oscillators run, as bits 0, 1, 2 for oscillators 1, 2, 3.
constexpr int kOsc1 = 1, kOsc2 = 2, kOsc3 = 4;

// Renders from buffer[0] on, with the set of active oscillators, oscillator
// 1's source and oscillator 3's use fixed, until `count` samples are written
// or an oscillator ends; returns the number of samples written (at least 1
// when count >= 1). The sample on which an oscillator ends is complete,
// fade steps included. All changing state lives in locals and goes back
// into `voice` once, at the end of the run.
template <int kActive, bool kNoise, int32_t kMode>
int32_t RenderRun(VoiceState& voice, float* buffer, int32_t count) {
  constexpr bool kRun1 = (kActive & kOsc1) != 0;
  constexpr bool kRun2 = (kActive & kOsc2) != 0;
  constexpr bool kRun3 = (kActive & kOsc3) != 0;

  OscillatorRegisters osc1 = OscillatorRegisters::Load(voice, 0);
  OscillatorRegisters osc2 = OscillatorRegisters::Load(voice, 1);
  OscillatorRegisters osc3 = OscillatorRegisters::Load(voice, 2);
  FadeRegisters fade1 = FadeRegisters::Load(voice, 0);
  FadeRegisters fade2 = FadeRegisters::Load(voice, 1);
  FadeRegisters fade3 = FadeRegisters::Load(voice, 2);
  uint32_t noiseState = voice.noiseState;
  int32_t noiseHold = voice.noiseHold;
  const int32_t noiseLength = voice.osc1Wave;

  int32_t n = 0;
  while (n < count) {
    float mix = 0.0f;
    if constexpr (kRun1) {
      if constexpr (kNoise) {
        if (noiseHold == 0) {
          noiseHold = noiseLength;
          noiseState = noiseState * kNoiseMultiplier + kNoiseIncrement;
        }
        const double value = static_cast<int16_t>(static_cast<uint16_t>(noiseState >> 16));
        noiseHold -= 1;
        mix = static_cast<float>(value * static_cast<double>(osc1.amplitude));
      } else {
        mix = static_cast<float>(StepOscillator(osc1));
      }
    }

    float o3 = 0.0f;
    if constexpr (kRun3) {
      o3 = static_cast<float>(StepOscillator(osc3));
      if constexpr (kMode == kModeSubtract) o3 = -o3;
      if constexpr (kMode == kModeAdd || kMode == kModeSubtract)
        mix = static_cast<float>(static_cast<double>(o3) + static_cast<double>(mix));
    }

    if constexpr (kRun2) {
      if constexpr (kMode == kModeFrequencyModulation)
        osc2.phase = static_cast<float>(static_cast<double>(o3) * kModulationDepth + static_cast<double>(osc2.phase));
      double o2 = StepOscillator(osc2);
      if constexpr (kMode == kModeRing) o2 = o2 * static_cast<double>(o3) * kRingScale;
      mix = static_cast<float>(o2 + static_cast<double>(mix));
    }

    buffer[n] = mix;
    ++n;

    // An oscillator that ended in its own step this sample skips its fade.
    if constexpr (kRun1)
      if (osc1.active != 0) StepFade(fade1, osc1.amplitude, osc1.active);
    if constexpr (kRun2)
      if (osc2.active != 0) StepFade(fade2, osc2.amplitude, osc2.active);
    if constexpr (kRun3)
      if (osc3.active != 0) StepFade(fade3, osc3.amplitude, osc3.active);

    bool anyEnded = false;
    if constexpr (kRun1) anyEnded = anyEnded || osc1.active == 0;
    if constexpr (kRun2) anyEnded = anyEnded || osc2.active == 0;
    if constexpr (kRun3) anyEnded = anyEnded || osc3.active == 0;
    if (anyEnded) break;
  }

  // Only the running oscillators changed; noise state only in noise runs.
  if constexpr (kRun1) {
    if constexpr (kNoise) {
      voice.noiseState = noiseState;
      voice.noiseHold = noiseHold;
      voice.active[0] = osc1.active;
    } else {
      osc1.Store(voice, 0);
    }
    voice.amplitude[0] = osc1.amplitude;
    fade1.Store(voice, 0);
  }
  if constexpr (kRun2) {
    osc2.Store(voice, 1);
    voice.amplitude[1] = osc2.amplitude;
    fade2.Store(voice, 1);
  }
  if constexpr (kRun3) {
    osc3.Store(voice, 2);
    voice.amplitude[2] = osc3.amplitude;
    fade3.Store(voice, 2);
  }
  return n;
}

using RunFunction = int32_t (*)(VoiceState&, float*, int32_t);

// Every specialisation, indexed by ((active x 2) + noise) x kModeClasses + mode.
template <std::size_t... kIndex>
constexpr std::array<RunFunction, sizeof...(kIndex)> MakeRunTable(std::index_sequence<kIndex...>) {
  return {&RenderRun<static_cast<int>(kIndex / (2 * kModeClasses)), (kIndex / kModeClasses) % 2 != 0,
                     static_cast<int32_t>(kIndex % kModeClasses)>...};
}
constexpr auto kRunTable = MakeRunTable(std::make_index_sequence<8 * 2 * kModeClasses>());

RunFunction SelectRun(const VoiceState& voice) {
  const int active = (voice.active[0] != 0 ? kOsc1 : 0) | (voice.active[1] != 0 ? kOsc2 : 0) | (voice.active[2] != 0 ? kOsc3 : 0);
  const int noise = (active & kOsc1) != 0 && voice.osc1Wave != 0 ? 1 : 0;
  const int32_t mode = voice.osc3Mode >= 0 && voice.osc3Mode < kModeUnheard ? voice.osc3Mode : kModeUnheard;
  return kRunTable[static_cast<std::size_t>((active * 2 + noise) * kModeClasses + mode)];
}

}  // namespace

bool RenderVoice(VoiceState& voice, float* buffer, int32_t count) {
  if (voice.playing == 0) return false;
  // Each run ends when an oscillator ends; the next one continues with the
  // oscillators still active.
  for (int32_t n = 0; n < count;) n += SelectRun(voice)(voice, buffer + n, count - n);
  if (voice.osc3Mode == kModeFrequencyModulation && voice.active[1] == 0) voice.active[2] = 0;
  if (voice.active[0] == 0 && voice.active[1] == 0 && voice.active[2] == 0) voice.playing = 0;
  return true;
}

}  // namespace tobrin
