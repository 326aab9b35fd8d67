// The sounds the render benchmarks play (bench/render_bench.cpp natively,
// bench/wasm under Node), the engine and the literal model behind one face,
// and the render loop they are timed with: the same parameter blocks, the
// same calls of 256 samples, the same retriggers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "engine/engine.h"
#include "params/parameter_block.h"
#include "test_support/reference_machine.h"

namespace tobrin::bench {

using tobrin::GroupField;
using tobrin::GroupParameterIndex;
using tobrin::ParameterBlock;

constexpr int kCallSize = 256;

// A sound: a block applied after Setup, and the trigger block that starts
// (and, every `retriggerCalls` calls or when the note ends, restarts) it.
struct Sound {
  ParameterBlock settings;
  ParameterBlock trigger;
  int retriggerCalls;
};

// Every parameter at its default, overridden by `changes` (index, value).
inline Sound MakeSound(std::initializer_list<std::pair<std::size_t, uint32_t>> changes, int retriggerCalls) {
  Sound sound{};
  for (std::size_t i = 0; i < tobrin::kParameterCount; ++i)
    tobrin::WriteParameter(sound.settings, i, static_cast<uint32_t>(tobrin::kParameters[i].defaultValue));
  tobrin::WriteParameter(sound.settings, tobrin::kTriggerIndex, 0);
  for (const auto& [index, value] : changes) tobrin::WriteParameter(sound.settings, index, value);
  tobrin::ClearParameterBlock(sound.trigger);
  tobrin::WriteParameter(sound.trigger, tobrin::kTriggerIndex, 128);
  sound.retriggerCalls = retriggerCalls;
  return sound;
}

inline std::size_t Group(std::size_t oscillator, GroupField field) { return GroupParameterIndex(oscillator, field); }

// All three oscillators at full level with fades of about 35 seconds and
// slow sweeps, so that all three run for the whole measurement.
inline Sound ThreeLong(uint32_t mode, uint32_t osc1Wave) {
  return MakeSound({{Group(1, GroupField::StartFrequency), 300},  {Group(2, GroupField::StartFrequency), 800},
                    {Group(3, GroupField::StartFrequency), 1200}, {Group(1, GroupField::SweepSteepness), 50},
                    {Group(2, GroupField::SweepSteepness), 50},   {Group(3, GroupField::SweepSteepness), 50},
                    {Group(1, GroupField::SweepMultiplier), 1},   {Group(2, GroupField::SweepMultiplier), 1},
                    {Group(3, GroupField::SweepMultiplier), 1},   {Group(1, GroupField::Amplitude), 254},
                    {Group(2, GroupField::Amplitude), 254},       {Group(3, GroupField::Amplitude), 254},
                    {Group(1, GroupField::FadeLength), 254},      {Group(2, GroupField::FadeLength), 254},
                    {Group(3, GroupField::FadeLength), 254},      {tobrin::kF1WaveIndex, osc1Wave},
                    {tobrin::kF3ModeIndex, mode}},
                   1024);
}

// Oscillator 1 alone as sample-and-hold noise (a new value every sample).
inline Sound NoiseLong() {
  return MakeSound({{Group(1, GroupField::FadeLength), 254}, {tobrin::kF1WaveIndex, 1}}, 1024);
}

// The engine as the module runs it.
class EngineVoice {
 public:
  EngineVoice() { tobrin::ConstructVoice(voice_); }
  void Setup() { tobrin::SetupVoice(voice_); }
  void Apply(const ParameterBlock& block) { tobrin::ApplyParameters(voice_, block); }
  bool Render(float* buffer, int count) { return tobrin::RenderVoice(voice_, buffer, count); }

 private:
  tobrin::VoiceState voice_;
};

// The literal model behind the same face.
class LiteralVoice {
 public:
  void Setup() { machine_.Setup(); }
  void Apply(const ParameterBlock& block) { machine_.ApplyParameters(block.bytes); }
  bool Render(float* buffer, int count) { return machine_.Render(buffer, count); }

 private:
  tobrin::reference::ReferenceMachine machine_;
};

// The default kick: oscillator 1 alone, about 42000 samples per note.
inline const Sound kKick = MakeSound({}, 1 << 30);
inline const Sound kThree = ThreeLong(0, 0);
inline const Sound kNoise = NoiseLong();
inline const Sound kFrequencyModulation = ThreeLong(2, 0);
inline const Sound kRing = ThreeLong(3, 0);

// The cases every render benchmark measures, by name.
struct RenderCase {
  const char* name;
  const Sound* sound;
};
inline const RenderCase kRenderCases[] = {{"Render_Osc1Kick", &kKick},
                                          {"Render_ThreeLongFades", &kThree},
                                          {"Render_Noise", &kNoise},
                                          {"Render_FMMode", &kFrequencyModulation},
                                          {"Render_RingMode", &kRing}};

// A sound played on a voice call by call: kCallSize samples per call,
// restarted every retriggerCalls calls or when the note is over. `samples`
// counts the rendered samples (calls that return false count none).
template <class Voice>
struct SoundPlayer {
  Voice voice;
  const Sound* sound;
  int calls = 0;
  int64_t samples = 0;

  explicit SoundPlayer(const Sound& s) : sound(&s) {
    voice.Setup();
    voice.Apply(sound->settings);
    voice.Apply(sound->trigger);
  }
  // One call: retriggers when due, renders, counts the samples.
  void Call(float* buffer) {
    if (calls == sound->retriggerCalls) {
      voice.Apply(sound->trigger);
      calls = 0;
    }
    if (voice.Render(buffer, kCallSize)) {
      samples += kCallSize;
      ++calls;
    } else {
      calls = sound->retriggerCalls;  // the note is over: start it again
    }
  }
};

}  // namespace tobrin::bench
