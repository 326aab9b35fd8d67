// Sixteen default kicks (oscillator 1 alone), sixteen kicks with a square
// oscillator 2 under them (two lanes each), sixteen noise hats (which
// render one by one either way), sixteen noise snares (noise and
// oscillator 2, two lanes each) and sixteen three-oscillator pads (one
// lane each: the four uses of oscillator 3 in turn, then frequency
// modulation alone), rendered together (RenderVoices) against
// one by one (RenderVoice each): ns per voice-sample on each path this
// build and processor have (and, for reference, the eight-lane loops in
// plain doubles), the best and the median of `--runs` timed batches, and their
// ratios. The voices are struck apart, so every lane holds a note at its
// own point, and each is struck again when it ends. A plain timing loop, so
// that the same program runs as WebAssembly.
//
//   tobrin_voice_lanes_bench [--runs=N] [--calls=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "engine/voice_state.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace {

constexpr int kVoices = 16;
constexpr int32_t kCall = 256;

volatile float g_sink = 0.0f;

struct Kicks {
  std::vector<tobrin::VoiceState> voices = std::vector<tobrin::VoiceState>(kVoices);
  std::vector<std::vector<float>> buffers = std::vector<std::vector<float>>(kVoices, std::vector<float>(kCall));
  tobrin::ParameterBlock trigger{};
  int64_t call = 0;

  // `sound`: 0 default kicks, 1 kicks with oscillator 2, 2 noise hats, 3
  // three oscillators with oscillator 3's use v mod 4 on voice v, 4 three
  // oscillators in frequency modulation, 5 noise snares.
  explicit Kicks(int sound) {
    tobrin::ParameterBlock settings{};
    tobrin::ClearParameterBlock(settings);
    for (std::size_t i = 1; i < tobrin::kParameterCount; ++i)
      tobrin::WriteParameter(settings, i, static_cast<uint32_t>(tobrin::kParameters[i].defaultValue));
    if (sound == 2 || sound == 5) {
      tobrin::WriteParameter(settings, tobrin::kF1WaveIndex, 1);
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(1, tobrin::GroupField::FadeLength), 30);
    }
    if (sound == 1) {
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(2, tobrin::GroupField::Amplitude), 120);
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(2, tobrin::GroupField::FadeLength), 60);
      tobrin::WriteParameter(settings, tobrin::kF2WaveIndex, 2);
    }
    if (sound == 5) {
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(2, tobrin::GroupField::Amplitude), 130);
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(2, tobrin::GroupField::FadeLength), 22);
    }
    if (sound == 3 || sound == 4) {
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(1, tobrin::GroupField::FadeLength), 60);
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(2, tobrin::GroupField::Amplitude), 150);
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(2, tobrin::GroupField::FadeLength), 60);
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(3, tobrin::GroupField::Amplitude), 100);
      tobrin::WriteParameter(settings, tobrin::GroupParameterIndex(3, tobrin::GroupField::FadeLength), 60);
    }
    tobrin::ClearParameterBlock(trigger);
    tobrin::WriteParameter(trigger, tobrin::kTriggerIndex, 128);
    for (std::size_t v = 0; v < voices.size(); ++v) {
      tobrin::ConstructVoice(voices[v]);
      tobrin::SetupVoice(voices[v]);
      if (sound == 3) tobrin::WriteParameter(settings, tobrin::kF3ModeIndex, static_cast<uint32_t>(v % 4));
      if (sound == 4) tobrin::WriteParameter(settings, tobrin::kF3ModeIndex, 2);
      tobrin::ApplyParameters(voices[v], settings);
    }
  }

  // One call of every voice; voice v is struck at call 10 v, and again
  // whenever its note has ended. Returns the voice-samples rendered.
  int64_t Call() {
    tobrin::VoiceState* pointers[kVoices];
    float* outs[kVoices];
    bool rendered[kVoices];
    for (int v = 0; v < kVoices; ++v) {
      if ((call == 10 * v) || (call > 10 * v && voices[static_cast<std::size_t>(v)].playing == 0))
        tobrin::ApplyParameters(voices[static_cast<std::size_t>(v)], trigger);
      pointers[v] = &voices[static_cast<std::size_t>(v)];
      outs[v] = buffers[static_cast<std::size_t>(v)].data();
    }
    tobrin::RenderVoices(pointers, outs, kVoices, kCall, rendered);
    ++call;
    int64_t samples = 0;
    for (int v = 0; v < kVoices; ++v)
      if (rendered[v]) samples += kCall;
    g_sink = g_sink + outs[call % kVoices][call % kCall];
    return samples;
  }
};

// Seconds per voice-sample of one batch.
double TimeBatch(Kicks& kicks, int calls) {
  int64_t samples = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) samples += kicks.Call();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return samples > 0 ? elapsed.count() / static_cast<double>(samples) : 0.0;
}

struct Way {
  const char* name;
  bool lanes;
  bool avx2;
  bool avx512;
  bool plain;  // the eight-lane loops in plain doubles: a reference, not a path
};

// `arg` as PREFIX followed by a count above 0 into `count`; false when it is
// not that option.
bool ParseCount(const char* arg, const char* prefix, int& count) {
  const std::size_t length = std::strlen(prefix);
  if (std::strncmp(arg, prefix, length) != 0) return false;
  const int value = std::atoi(arg + length);
  if (value <= 0) return false;
  count = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  int calls = 400;  // 1.6 million voice-samples per batch
  for (int i = 1; i < argc; ++i) {
    if (!ParseCount(argv[i], "--runs=", runs) && !ParseCount(argv[i], "--calls=", calls)) {
      std::fprintf(stderr, "unknown argument %s (known: --runs=N --calls=N)\n", argv[i]);
      return 1;
    }
  }
  tobrin::DetectRenderFeatures();
  const bool avx2 = tobrin::RenderUsesAvx2();
  const bool avx512 = tobrin::RenderUsesAvx512();
  const Way ways[] = {{"one by one", false, avx2, avx512, false},
                      {"lanes, SSE2 or SIMD128", true, false, false, false},
                      {"lanes, AVX2", true, true, false, false},
                      {"lanes, AVX-512", true, true, true, false},
                      {"lanes, 8 plain doubles", true, false, false, true}};
  const char* const sounds[] = {"default kicks", "kicks with a square oscillator 2", "noise hats",
                                "three-oscillator pads, uses 0-3 in turn",
                                "three-oscillator pads, frequency modulation", "noise snares"};
  for (int sound = 0; sound < 6; ++sound) {
    std::printf("\n16 %s, ns per voice-sample, %d batches of %d calls of %d samples\n", sounds[sound], runs, calls,
                kCall);
    std::printf("%-28s %10s %10s %10s %10s\n", "way", "best", "median", "x best", "x median");
    double oneBest = 0.0, oneMedian = 0.0;
    for (const Way& way : ways) {
      // Where the processor or the build has no AVX2 or AVX-512 lanes.
      if (way.lanes && ((way.avx2 && !avx2) || (way.avx512 && !avx512))) continue;
      tobrin::AllowRenderAvx2ForTesting(way.avx2);
      tobrin::AllowRenderAvx512ForTesting(way.avx512);
      tobrin::AllowVoiceLanesForTesting(way.lanes);
      tobrin::UsePlainEightLanesForTesting(way.plain);
      Kicks kicks(sound);
      TimeBatch(kicks, calls);  // warm-up
      std::vector<double> times;
      for (int run = 0; run < runs; ++run) times.push_back(TimeBatch(kicks, calls));
      std::sort(times.begin(), times.end());
      const double best = times.front(), median = times[times.size() / 2];
      if (!way.lanes) {
        oneBest = best;
        oneMedian = median;
      }
      std::printf("%-28s %10.3f %10.3f %9.2fx %9.2fx\n", way.name, best * 1e9, median * 1e9, oneBest / best,
                  oneMedian / median);
    }
  }
  tobrin::AllowRenderAvx2ForTesting(true);
  tobrin::AllowRenderAvx512ForTesting(true);
  tobrin::AllowVoiceLanesForTesting(true);
  tobrin::UsePlainEightLanesForTesting(false);
  if (!avx512)
    std::printf("(no AVX-512 lanes: not built with TOBRIN_AVX512_RENDER, or the processor lacks AVX-512F)\n");
  std::printf("(x = one by one / this way: the speed-up of rendering the kicks together)\n");
  return 0;
}
