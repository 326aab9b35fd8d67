// Render throughput of the engine and of the literal model on the same
// sounds: the same parameter blocks, the same calls of 256 samples, the same
// retriggers. Counters: ns_per_sample and samples_per_s (rendered samples
// only; calls that return false count none).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "bench/ratio_reporter.h"
#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "params/parameter_block.h"
#include "test_support/reference_machine.h"

namespace {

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
Sound MakeSound(std::initializer_list<std::pair<std::size_t, uint32_t>> changes, int retriggerCalls) {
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

std::size_t Group(std::size_t oscillator, GroupField field) { return GroupParameterIndex(oscillator, field); }

// All three oscillators at full level with fades of about 35 seconds and
// slow sweeps, so that all three run for the whole measurement.
Sound ThreeLong(uint32_t mode, uint32_t osc1Wave) {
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
Sound NoiseLong() {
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

template <class Voice>
void RenderSound(benchmark::State& state, const Sound& sound) {
  Voice voice;
  voice.Setup();
  voice.Apply(sound.settings);
  voice.Apply(sound.trigger);
  float buffer[kCallSize];
  int64_t samples = 0;
  int calls = 0;
  for (auto _ : state) {
    if (calls == sound.retriggerCalls) {
      voice.Apply(sound.trigger);
      calls = 0;
    }
    if (voice.Render(buffer, kCallSize)) {
      samples += kCallSize;
      ++calls;
    } else {
      calls = sound.retriggerCalls;  // the note is over: start it again
    }
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  const double rendered = static_cast<double>(samples);
  state.counters["samples_per_s"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
  state.counters["ns_per_sample"] =
      benchmark::Counter(rendered, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The default kick: oscillator 1 alone, about 42000 samples per note.
const Sound kKick = MakeSound({}, 1 << 30);
const Sound kThree = ThreeLong(0, 0);
const Sound kNoise = NoiseLong();
const Sound kFrequencyModulation = ThreeLong(2, 0);
const Sound kRing = ThreeLong(3, 0);

// The engine on the baseline SSE2 paths that processors without AVX2 take
// (the same as "engine" where the processor lacks AVX2). Its variant name is
// outside the engine/literal ratio.
void RenderSoundBaseline(benchmark::State& state, const Sound& sound) {
  tobrin::AllowRenderAvx2ForTesting(false);
  RenderSound<EngineVoice>(state, sound);
  tobrin::AllowRenderAvx2ForTesting(true);
}

void RegisterPair(const char* name, const Sound* sound) {
  benchmark::RegisterBenchmark((std::string(name) + "/engine").c_str(),
                               [sound](benchmark::State& state) { RenderSound<EngineVoice>(state, *sound); });
  benchmark::RegisterBenchmark((std::string(name) + "/sse2").c_str(),
                               [sound](benchmark::State& state) { RenderSoundBaseline(state, *sound); });
  benchmark::RegisterBenchmark((std::string(name) + "/literal").c_str(),
                               [sound](benchmark::State& state) { RenderSound<LiteralVoice>(state, *sound); });
}

}  // namespace

int main(int argc, char** argv) {
  RegisterPair("Render_Osc1Kick", &kKick);
  RegisterPair("Render_ThreeLongFades", &kThree);
  RegisterPair("Render_Noise", &kNoise);
  RegisterPair("Render_FMMode", &kFrequencyModulation);
  RegisterPair("Render_RingMode", &kRing);
  // ns_per_sample holds seconds per sample (Google Benchmark shows it as ns).
  return tobrin::bench::RunWithRatios(argc, argv, "ns_per_sample", 1e9, "ns per sample");
}
