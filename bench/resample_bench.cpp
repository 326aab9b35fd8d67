// The machine-rate converter's resampler alone: ns per output frame of one
// channel, on each of its paths, against zita-resampler's fixed-ratio
// resampler at the half length it was used with; then ns per output of one
// channel where 3 and 18 planar channels sound (the kit instrument with
// one pad, with all 16), converted side by side on the fastest path. Input
// in calls of 256 machine samples, as the LV2 converter supplies them.
#include <benchmark/benchmark.h>

#include <zita-resampler/resampler.h>

#include <cmath>
#include <vector>

#include "params/machine_rate.h"
#include "resample/machine_rate_converter.h"
#include "resample/polyphase_resampler.h"

namespace {

constexpr unsigned kCall = 256;

std::vector<float> Tone() {
  std::vector<float> input(tobrin::kMachineRate);  // a second
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)));
  return input;
}

// Feeds one second of the tone through `resampler` per iteration.
template <class Resampler>
void Feed(benchmark::State& state, Resampler& resampler, unsigned outputRate) {
  const std::vector<float> input = Tone();
  std::vector<float> output(outputRate / 100 + kCall * 8);
  int64_t frames = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at + kCall <= input.size(); at += kCall) {
      resampler.inp_data = const_cast<float*>(input.data() + at);
      resampler.inp_count = kCall;
      resampler.out_data = output.data();
      resampler.out_count = static_cast<unsigned>(output.size());
      resampler.process();
      frames += static_cast<int64_t>(output.size() - resampler.out_count);
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  // Seconds per output frame, which Google Benchmark shows as "2.8n" for 2.8 ns.
  state.counters["ns_per_output"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Ours(benchmark::State& state, tobrin::resample::DotPath path) {
  const auto rate = static_cast<unsigned>(state.range(0));
  tobrin::resample::PolyphaseResampler resampler;
  if (!resampler.Setup(tobrin::kMachineRate, rate, 1, tobrin::resample::kFixedFilter, path)) {
    state.SkipWithError("setup refused");
    return;
  }
  Feed(state, resampler, rate);
}

void Fastest(benchmark::State& state) { Ours(state, tobrin::resample::DotPath::kFastest); }
void Baseline(benchmark::State& state) { Ours(state, tobrin::resample::DotPath::kBaseline); }
void Portable(benchmark::State& state) { Ours(state, tobrin::resample::DotPath::kPortable); }

void ZitaHalfLength24(benchmark::State& state) {
  const auto rate = static_cast<unsigned>(state.range(0));
  Resampler resampler;
  if (resampler.setup(tobrin::kMachineRate, rate, 1, tobrin::resample::kVariableHalfLength, tobrin::resample::kVariableCutoff) != 0) {
    state.SkipWithError("setup refused");
    return;
  }
  Feed(state, resampler, rate);
}

// `state.range(1)` planar channels of the tone at 48000 Hz.
void FastestChannels(benchmark::State& state) {
  const auto rate = static_cast<unsigned>(state.range(0));
  const auto channels = static_cast<unsigned>(state.range(1));
  tobrin::resample::PolyphaseResampler resampler;
  if (!resampler.Setup(tobrin::kMachineRate, rate, channels, tobrin::resample::kFixedFilter)) {
    state.SkipWithError("setup refused");
    return;
  }
  const std::vector<float> input = Tone();
  std::vector<std::vector<float>> outputs(channels, std::vector<float>(rate / 100 + kCall * 8));
  std::vector<const float*> from(channels);
  std::vector<float*> to(channels);
  for (unsigned c = 0; c < channels; ++c) to[c] = outputs[c].data();
  int64_t frames = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at + kCall <= input.size(); at += kCall) {
      for (unsigned c = 0; c < channels; ++c) from[c] = input.data() + at;
      resampler.inp_channels = from.data();
      resampler.inp_offset = 0;
      resampler.inp_count = kCall;
      resampler.out_channels = to.data();
      resampler.out_offset = 0;
      resampler.out_count = static_cast<unsigned>(outputs[0].size());
      resampler.process();
      frames += static_cast<int64_t>(outputs[0].size() - resampler.out_count) * channels;
    }
    benchmark::DoNotOptimize(outputs[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_output"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(Fastest)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(Portable)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(ZitaHalfLength24)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(FastestChannels)->Args({48000, 3})->Args({48000, 18})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
