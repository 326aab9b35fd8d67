// Render throughput of the engine and of the literal model on the same
// sounds: the same parameter blocks, the same calls of 256 samples, the same
// retriggers. Counters: ns_per_sample and samples_per_s (rendered samples
// only; calls that return false count none).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/render_sounds.h"
#include "engine/cpu_features.h"

namespace {

using tobrin::bench::EngineVoice;
using tobrin::bench::LiteralVoice;
using tobrin::bench::Sound;
using tobrin::bench::SoundPlayer;
using tobrin::bench::kCallSize;

template <class Voice>
void RenderSound(benchmark::State& state, const Sound& sound) {
  SoundPlayer<Voice> player(sound);
  float buffer[kCallSize];
  for (auto _ : state) {
    player.Call(buffer);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  const double rendered = static_cast<double>(player.samples);
  state.counters["samples_per_s"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
  state.counters["ns_per_sample"] =
      benchmark::Counter(rendered, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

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
  for (const auto& renderCase : tobrin::bench::kRenderCases) RegisterPair(renderCase.name, renderCase.sound);
  // ns_per_sample holds seconds per sample (Google Benchmark shows it as ns).
  return tobrin::bench::RunWithRatios(argc, argv, "ns_per_sample", 1e9, "ns per sample");
}
