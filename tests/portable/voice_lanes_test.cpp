// RenderVoices against RenderVoice one voice at a time: random sessions of
// many voices, each a pad of a table that covers the voices that share
// lanes (oscillator 1 alone, with oscillator 2, oscillator 2 alone, noise
// with oscillator 2, all three oscillators in every use of oscillator 3;
// ending by fade and by hold within a call) and those that do not (noise
// alone, silent notes, a lone oscillator 3, uses of oscillator 3 that touch
// oscillator 2 while oscillator 3 is silent), with retriggers, changes,
// halts and Setup between calls of many sizes. After every call the
// results, every sample and every voice field must agree bit for bit, on
// each render path this build has.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "engine/voice_state.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace tobrin {
namespace {

using Changes = std::initializer_list<std::pair<std::size_t, uint32_t>>;

std::size_t Field(std::size_t oscillator, GroupField field) { return GroupParameterIndex(oscillator, field); }

// Every parameter at its default with `changes` over it, no Trigger.
ParameterBlock PadBlock(Changes changes) {
  ParameterBlock block{};
  ClearParameterBlock(block);
  for (std::size_t i = 1; i < kParameterCount; ++i)
    WriteParameter(block, i, static_cast<uint32_t>(kParameters[i].defaultValue));
  for (const auto& [index, value] : changes) WriteParameter(block, index, value);
  return block;
}

struct Pad {
  std::string name;
  ParameterBlock settings;
};

// The pads whose voices share lanes: oscillator 1 alone from its table.
constexpr std::size_t kLanePads = 4;

std::vector<Pad> Pads() {
  using GF = GroupField;
  std::vector<Pad> pads = {
      {"kick", PadBlock({})},
      {"short kick, its fade ends within a call", PadBlock({{Field(1, GF::FadeLength), 2}})},
      {"kick sweeping below 0 Hz, then holding", PadBlock({{Field(1, GF::StartFrequency), 60},
                                                           {Field(1, GF::SweepSteepness), 20000},
                                                           {Field(1, GF::SweepMultiplier), 100},
                                                           {Field(1, GF::FadeLength), 40}})},
      {"high tom, oscillator 3's use frequency modulation",
       PadBlock({{Field(1, GF::StartFrequency), 900}, {Field(1, GF::FadeLength), 20}, {kF3ModeIndex, 2}})},
      {"silent note", PadBlock({{Field(1, GF::Amplitude), 0}})},
      {"noise every sample", PadBlock({{kF1WaveIndex, 1}, {Field(1, GF::FadeLength), 15}})},
      {"noise held 4 samples", PadBlock({{kF1WaveIndex, 4}, {Field(1, GF::FadeLength), 40}})},
      {"noise held 3 samples with oscillator 2",
       PadBlock({{kF1WaveIndex, 3}, {Field(2, GF::Amplitude), 180}, {Field(2, GF::FadeLength), 10}})},
      {"noise snare, oscillator 2 sweeping below 0 Hz and holding",
       PadBlock({{kF1WaveIndex, 1},
                 {Field(1, GF::FadeLength), 30},
                 {Field(2, GF::Amplitude), 160},
                 {Field(2, GF::StartFrequency), 90},
                 {Field(2, GF::SweepSteepness), 20000},
                 {Field(2, GF::SweepMultiplier), 100},
                 {Field(2, GF::FadeLength), 40}})},
      {"oscillator 2 alone, sawtooth",
       PadBlock({{Field(1, GF::Amplitude), 0}, {Field(2, GF::Amplitude), 200}, {kF2WaveIndex, 1}})},
      {"oscillator 3 alone, subtracted",
       PadBlock({{Field(1, GF::Amplitude), 0}, {Field(3, GF::Amplitude), 200}, {kF3ModeIndex, 1}})},
  };
  // Oscillators 1 and 2 share lanes too, but not where oscillator 3's use
  // touches oscillator 2 while oscillator 3 is silent.
  pads.push_back({"kick with a square oscillator 2 ending first",
                  PadBlock({{Field(2, GF::Amplitude), 100}, {kF2WaveIndex, 2}, {Field(2, GF::FadeLength), 5}})});
  for (uint32_t mode : {1u, 2u, 3u})
    pads.push_back({"oscillators 1 and 2, oscillator 3 silent, use " + std::to_string(mode),
                    PadBlock({{Field(2, GF::Amplitude), 150}, {Field(2, GF::StartFrequency), 500}, {kF3ModeIndex, mode}})});
  for (uint32_t mode = 0; mode < 5; ++mode) {  // 4 is outside the range: oscillator 3 unheard
    pads.push_back({"three oscillators, oscillator 3 use " + std::to_string(mode),
                    PadBlock({{Field(2, GF::Amplitude), 200},
                              {Field(3, GF::Amplitude), 150},
                              {Field(2, GF::FadeLength), 12 + mode},
                              {Field(3, GF::FadeLength), 8 + mode},
                              {kF3ModeIndex, mode}})});
  }
  pads.push_back({"three oscillators, oscillator 3 sweeping below 0 Hz and holding, use 2",
                  PadBlock({{Field(2, GF::Amplitude), 200},
                            {Field(3, GF::Amplitude), 220},
                            {Field(3, GF::StartFrequency), 70},
                            {Field(3, GF::SweepSteepness), 20000},
                            {Field(3, GF::SweepMultiplier), 100},
                            {Field(3, GF::FadeLength), 40},
                            {kF3ModeIndex, 2}})});
  pads.push_back({"three oscillators, oscillator 2 sweeping below 0 Hz and holding, use 3",
                  PadBlock({{Field(2, GF::Amplitude), 200},
                            {Field(2, GF::StartFrequency), 90},
                            {Field(2, GF::SweepSteepness), 20000},
                            {Field(2, GF::SweepMultiplier), 100},
                            {Field(2, GF::FadeLength), 40},
                            {Field(3, GF::Amplitude), 150},
                            {kF3ModeIndex, 3}})});
  return pads;
}

// The pads whose voices share lanes one voice each: all three oscillators.
std::vector<Pad> ThreeOscillatorPads() {
  std::vector<Pad> pads;
  for (Pad& pad : Pads())
    if (pad.name.starts_with("three oscillators")) pads.push_back(std::move(pad));
  return pads;
}

// The bits of every voice field that rendering can change or read.
std::string Difference(const VoiceState& a, const VoiceState& b) {
  constexpr std::size_t kNumbers = offsetof(VoiceState, playing) + sizeof(int32_t);
  if (std::memcmp(&a, &b, kNumbers) != 0) return "voice fields differ";
  if (a.osc2Table != b.osc2Table || a.sineTable != b.sineTable) return "table references differ";
  return "";
}

class Session {
 public:
  Session(uint32_t seed, std::size_t voices, std::vector<Pad> pads)
      : random_(seed), pads_(std::move(pads)), lanes_(voices), single_(voices) {
    for (std::size_t v = 0; v < voices; ++v) {
      ConstructVoice(lanes_[v]);
      SetupVoice(lanes_[v]);
      Apply(v, pads_[v % pads_.size()].settings);
    }
  }

  // Plays `calls` calls; returns the first disagreement, or an empty text.
  std::string Play(int calls) {
    static constexpr int32_t kSizes[] = {0, 1, 2, 3, 5, 16, 63, 64, 255, 256, 257, 1000, 4096};
    for (int call = 0; call < calls; ++call) {
      for (std::size_t v = 0; v < lanes_.size(); ++v) Event(v);
      const int32_t count = kSizes[Uniform(0, static_cast<uint32_t>(std::size(kSizes) - 1))];
      std::string difference = Render(count);
      if (!difference.empty()) return "call " + std::to_string(call) + " of " + std::to_string(count) + ": " + difference;
    }
    return "";
  }

 private:
  uint32_t Uniform(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random_); }

  void Apply(std::size_t v, const ParameterBlock& block) {
    ApplyParameters(lanes_[v], block);
    single_[v] = lanes_[v];
  }

  // Before a call: now and then a retrigger, a new pad, a change without a
  // note start, a halt (as a choke ends) or a Setup.
  void Event(std::size_t v) {
    const uint32_t choice = Uniform(0, 99);
    if (choice < 12) {
      ParameterBlock trigger{};
      ClearParameterBlock(trigger);
      WriteParameter(trigger, kTriggerIndex, Uniform(1, 255));
      Apply(v, trigger);
    } else if (choice < 14) {
      ParameterBlock settings = pads_[Uniform(0, static_cast<uint32_t>(pads_.size() - 1))].settings;
      WriteParameter(settings, kTriggerIndex, Uniform(1, 255));
      Apply(v, settings);
    } else if (choice < 16) {
      ParameterBlock change{};
      ClearParameterBlock(change);
      WriteParameter(change, Field(1, GroupField::FadeEnd), Uniform(0, 254));
      WriteParameter(change, kF1WaveIndex, Uniform(0, 3) == 0 ? 1 : 0);
      Apply(v, change);
    } else if (choice < 18) {
      HaltVoice(lanes_[v]);
      single_[v] = lanes_[v];
    } else if (choice < 19) {
      SetupVoice(lanes_[v]);
      Apply(v, pads_[v % pads_.size()].settings);
    }
  }

  std::string Render(int32_t count) {
    const std::size_t voices = lanes_.size();
    const auto size = static_cast<std::size_t>(count) + 1;  // one more, which nothing may write
    std::vector<std::vector<float>> lanesOut(voices, std::vector<float>(size, -7.0f));
    std::vector<std::vector<float>> singleOut(voices, std::vector<float>(size, -7.0f));
    std::vector<VoiceState*> voicePointers(voices);
    std::vector<float*> buffers(voices);
    for (std::size_t v = 0; v < voices; ++v) {
      voicePointers[v] = &lanes_[v];
      buffers[v] = lanesOut[v].data();
    }
    std::unique_ptr<bool[]> rendered(new bool[voices]);
    RenderVoices(voicePointers.data(), buffers.data(), static_cast<int32_t>(voices), count, rendered.get());
    for (std::size_t v = 0; v < voices; ++v) {
      const bool expected = RenderVoice(single_[v], singleOut[v].data(), count);
      const std::string where = "voice " + std::to_string(v) + ": ";
      if (rendered[v] != expected) return where + "result " + std::to_string(rendered[v]);
      if (std::memcmp(lanesOut[v].data(), singleOut[v].data(), size * sizeof(float)) != 0)
        return where + "samples differ";
      const std::string difference = Difference(lanes_[v], single_[v]);
      if (!difference.empty()) return where + difference;
    }
    return "";
  }

  std::mt19937 random_;
  std::vector<Pad> pads_;
  std::vector<VoiceState> lanes_;   // rendered together
  std::vector<VoiceState> single_;  // the same voices, rendered one by one
};

// The render paths: the baseline (SSE2 or SIMD128 lanes, or none); what the
// processor has (AVX-512 where built and present, else AVX2); AVX2 alone;
// and the eight-lane loops in plain doubles, which run everywhere the same
// loops that the AVX-512 path runs in vector registers.
enum class LanePath { kBaseline, kDetected, kWithoutAvx512, kPlainEight };

class VoiceLanes : public testing::TestWithParam<LanePath> {
 protected:
  void SetUp() override {
    AllowRenderAvx2ForTesting(GetParam() != LanePath::kBaseline);
    AllowRenderAvx512ForTesting(GetParam() != LanePath::kWithoutAvx512);
    UsePlainEightLanesForTesting(GetParam() == LanePath::kPlainEight);
    if (GetParam() == LanePath::kWithoutAvx512) {
      ASSERT_FALSE(RenderUsesAvx512());
    }
    if (GetParam() == LanePath::kDetected) {
      std::printf("[ NOTE     ] %s\n", RenderUsesAvx512()
                                          ? "the AVX-512 lanes run"
                                          : "the AVX-512 lanes do not run here (not built, or the processor lacks "
                                            "AVX-512F); the eight-lane loops run in plain doubles (PlainEight)");
    }
  }
  void TearDown() override {
    AllowRenderAvx2ForTesting(true);
    AllowRenderAvx512ForTesting(true);
    UsePlainEightLanesForTesting(false);
  }
};

TEST_P(VoiceLanes, RenderTheVoicesAsRenderingThemOneByOne) {
  // Several group sizes, so that lanes are also left unfilled.
  for (const std::size_t voices : {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{21}}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      Session session(seed * 7919u + static_cast<uint32_t>(voices), voices, Pads());
      const std::string failure = session.Play(120);
      EXPECT_EQ(failure, "") << voices << " voices, seed " << seed;
    }
  }
}

TEST_P(VoiceLanes, SixteenKicksStruckApart) {
  // Kicks only, struck at different calls, so every lane holds a kick at its
  // own point of the sweep and fade, and each leaves at its own sample.
  std::vector<Pad> kicks = Pads();
  kicks.resize(kLanePads);
  Session session(99, 16, kicks);
  EXPECT_EQ(session.Play(200), "");
}

TEST_P(VoiceLanes, ThreeOscillatorPadsOfEveryUseStruckApart) {
  // Each use of oscillator 3 on several voices at once, struck at different
  // calls, holding and ending their fades at their own samples.
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    Session session(seed * 104729u, 21, ThreeOscillatorPads());
    EXPECT_EQ(session.Play(150), "") << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, VoiceLanes,
                         testing::Values(LanePath::kBaseline, LanePath::kDetected, LanePath::kWithoutAvx512,
                                         LanePath::kPlainEight),
                         [](const testing::TestParamInfo<LanePath>& path) {
                           switch (path.param) {
                             case LanePath::kBaseline:
                               return std::string("Baseline");
                             case LanePath::kDetected:
                               return std::string("Detected");
                             case LanePath::kWithoutAvx512:
                               return std::string("WithoutAvx512");
                             case LanePath::kPlainEight:
                               break;
                           }
                           return std::string("PlainEight");
                         });

}  // namespace
}  // namespace tobrin
