// Cost of the kit instrument's sound: one 256-frame run of a 16-pad kit
// into the stereo mix and all 16 pad outputs, with every pad idle and with
// every pad sounding (all retriggered every 64 runs, 0.37 s); and a kit of
// 16 kicks, all sounding, with the pads rendered together (lanes) and one
// by one. Counter ns_per_frame: times 44100 / 10^7 it gives the percent of
// one core that playing in real time at 44100 Hz takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/sixteen_pad_kit.h"
#include "engine/cpu_features.h"
#include "instrument/kit_loading.h"
#include "instrument/kit_player.h"

namespace {

using tobrin::instrument::KitPlayer;

constexpr uint32_t kRun = 256;


// 16 kicks on notes 36..51, a semitone-ish apart.
std::string SixteenKickKit() {
  std::string text = "tobrin-kit 1\n";
  for (int p = 0; p < 16; ++p)
    text += "pad k" + std::to_string(p) + " " + std::to_string(36 + p) + " F1=" + std::to_string(300 + 10 * p) + "\n";
  return text;
}

void RunKit(benchmark::State& state, bool sounding, const std::string& kitText = tobrin::bench::SixteenPadKit()) {
  const auto load = tobrin::instrument::BuildKit(kitText, "bench.kit", ".");
  if (!load.Ok()) {
    state.SkipWithError(load.Error().Text().c_str());
    return;
  }
  auto player = KitPlayer::Create();
  player->Activate();
  player->Install(load.Value());
  std::vector<float> left(kRun), right(kRun);
  std::vector<std::vector<float>> pads(16, std::vector<float>(kRun));
  tobrin::instrument::KitOutputs outputs;
  outputs.left = left.data();
  outputs.right = right.data();
  for (std::size_t p = 0; p < 16; ++p) outputs.pads[p] = pads[p].data();
  std::array<tobrin::instrument::PadMix, tobrin::instrument::kKitPads> mix;
  for (std::size_t p = 0; p < 16; ++p) mix[p] = tobrin::instrument::MixFor(0.0f, p % 2 == 0 ? -0.5f : 0.5f);
  int64_t runs = 0;
  for (auto _ : state) {
    if (sounding && runs % 64 == 0)
      for (uint8_t note = 36; note < 52; ++note) player->NoteOn(note, 100);
    player->Render(outputs, 0, kRun, mix);
    benchmark::DoNotOptimize(left.data());
    ++runs;
  }
  const double frames = static_cast<double>(runs) * kRun;
  state.counters["ns_per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_KitIdle(benchmark::State& state) { RunKit(state, false); }
void BM_KitAllSounding(benchmark::State& state) { RunKit(state, true); }
void BM_KitSixteenKicks(benchmark::State& state, bool lanes) {
  tobrin::AllowVoiceLanesForTesting(lanes);
  RunKit(state, true, SixteenKickKit());
  tobrin::AllowVoiceLanesForTesting(true);
}
BENCHMARK(BM_KitIdle);
BENCHMARK(BM_KitAllSounding);
BENCHMARK_CAPTURE(BM_KitSixteenKicks, lanes, true);
BENCHMARK_CAPTURE(BM_KitSixteenKicks, one_by_one, false);

}  // namespace

BENCHMARK_MAIN();
