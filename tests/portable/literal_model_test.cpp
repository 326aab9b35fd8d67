// The engine against the literal model on sounds that keep all three
// oscillators running for long stretches, where the render loop takes its
// vector paths (two-lane SSE2 or SIMD128, four-lane AVX2): random settings
// with every use of oscillator 3 (and values beyond them), every table,
// sweeps that fall through 0 Hz into the hold, fades that end within a
// call, retriggers and changes in mid-note, calls of many sizes. After
// every call the result, every sample and the oscillators' fields must
// agree bit for bit, on each render path this build has. A failure names
// its path, seed and call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/engine.h"
#include "engine/voice_state.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"
#include "test_support/reference_machine.h"

namespace tobrin {
namespace {

uint32_t Bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The fields a render changes, oscillator by oscillator.
std::string Difference(const VoiceState& engine, const reference::ReferenceVoice& model) {
  std::string out;
  auto floats = [&](const char* name, const float (&a)[3], const float (&b)[3]) {
    for (int k = 0; k < 3; ++k)
      if (Bits(a[k]) != Bits(b[k]))
        out += std::string(name) + "[" + std::to_string(k) + "] " + std::to_string(a[k]) + " vs " +
               std::to_string(b[k]) + "\n";
  };
  floats("phase", engine.phase, model.phase);
  floats("frequency", engine.frequency, model.frequency);
  floats("sweepRate", engine.sweepRate, model.sweepRate);
  floats("amplitude", engine.amplitude, model.amplitude);
  floats("lastOutput", engine.lastOutput, model.lastOutput);
  floats("fadePosition", engine.fadePosition, model.fadePosition);
  for (int k = 0; k < 3; ++k)
    if (engine.active[k] != model.active[k]) out += "active[" + std::to_string(k) + "] differs\n";
  if ((engine.playing != 0) != model.playing) out += "playing differs\n";
  return out;
}

class Session {
 public:
  explicit Session(uint32_t seed) : random_(seed) {
    ConstructVoice(engine_);
    SetupVoice(engine_);
    model_.Setup();
  }

  // Plays `notes` notes; returns the first disagreement, or "".
  std::string Play(int notes) {
    for (int note = 0; note < notes; ++note) {
      Apply(SoundBlock());
      const int calls = static_cast<int>(Uniform(1, 40));
      for (int call = 0; call < calls; ++call) {
        if (Chance(4)) Apply(ChangeBlock());
        const std::string failure = Render();
        if (!failure.empty()) return "note " + std::to_string(note) + ", call " + std::to_string(call) + ": " + failure;
      }
    }
    return "";
  }

 private:
  uint32_t Uniform(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random_); }
  bool Chance(uint32_t percent) { return Uniform(0, 99) < percent; }

  static ParameterBlock EmptyBlock() {
    ParameterBlock block{};
    ClearParameterBlock(block);
    return block;
  }

  // Values for oscillator `k`'s group that keep it sounding for a while.
  void WriteGroup(ParameterBlock& block, std::size_t k) {
    using GF = GroupField;
    WriteParameter(block, GroupParameterIndex(k, GF::StartFrequency),
                   Chance(80) ? Uniform(20, 3000) : Uniform(1, 16000));
    WriteParameter(block, GroupParameterIndex(k, GF::SweepSteepness), Chance(60) ? Uniform(1, 400) : Uniform(1, 65535));
    WriteParameter(block, GroupParameterIndex(k, GF::SweepMultiplier), Chance(60) ? Uniform(1, 60) : Uniform(1, 65535));
    WriteParameter(block, GroupParameterIndex(k, GF::Amplitude), Chance(5) ? 0 : Uniform(1, 254));
    WriteParameter(block, GroupParameterIndex(k, GF::FadeStart), Chance(20) ? Uniform(125, 130) : Uniform(0, 254));
    WriteParameter(block, GroupParameterIndex(k, GF::FadeEnd), Chance(20) ? Uniform(125, 130) : Uniform(0, 254));
    WriteParameter(block, GroupParameterIndex(k, GF::FadeLength), Chance(50) ? Uniform(0, 40) : Uniform(0, 254));
  }

  // A note: every group set, the tables and oscillator 3's use chosen.
  ParameterBlock SoundBlock() {
    ParameterBlock block = EmptyBlock();
    for (std::size_t k = 1; k <= 3; ++k) WriteGroup(block, k);
    WriteParameter(block, kF1WaveIndex, Chance(90) ? 0 : Uniform(1, 4));
    WriteParameter(block, kF2WaveIndex, Uniform(0, static_cast<uint32_t>(kParameters[kF2WaveIndex].maximum)));
    WriteParameter(block, kF3ModeIndex, Chance(90) ? Uniform(0, 4) : Uniform(0, 254));
    WriteParameter(block, kTriggerIndex, Uniform(1, 255));
    return block;
  }

  // A change in mid-note: a few fields, sometimes a retrigger.
  ParameterBlock ChangeBlock() {
    ParameterBlock block = EmptyBlock();
    const int fields = static_cast<int>(Uniform(1, 4));
    for (int i = 0; i < fields; ++i) {
      const auto index = static_cast<std::size_t>(Uniform(1, static_cast<uint32_t>(kParameterCount - 1)));
      if (index == kTriggerIndex) continue;
      ParameterBlock values = SoundBlock();
      WriteParameter(block, index, ReadParameter(values, index));
    }
    if (Chance(40)) WriteParameter(block, kTriggerIndex, Uniform(1, 255));
    return block;
  }

  void Apply(const ParameterBlock& block) {
    ApplyParameters(engine_, block);
    model_.ApplyParameters(block.bytes);
  }

  std::string Render() {
    const auto count = static_cast<int32_t>(Chance(20) ? Uniform(1, 16) : Uniform(17, 4000));
    const auto size = static_cast<std::size_t>(count) + 1;  // one more, which nothing may write
    std::vector<float> engineOut(size, -3.5f), modelOut(size, -3.5f);
    const bool a = RenderVoice(engine_, engineOut.data(), count);
    const bool b = model_.Render(modelOut.data(), count);
    if (a != b) return std::string("engine returned ") + (a ? "true" : "false");
    for (std::size_t n = 0; n < size; ++n)
      if (Bits(engineOut[n]) != Bits(modelOut[n]))
        return "sample " + std::to_string(n) + " of " + std::to_string(count) + ": engine " +
               std::to_string(engineOut[n]) + ", model " + std::to_string(modelOut[n]);
    return Difference(engine_, model_.Voice());
  }

  std::mt19937 random_;
  VoiceState engine_;
  reference::ReferenceMachine model_;
};

class LiteralModel : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AllowRenderAvx2ForTesting(GetParam()); }
  void TearDown() override { AllowRenderAvx2ForTesting(true); }
};

TEST_P(LiteralModel, ThreeOscillatorsAgreeWithTheLiteralModel) {
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    Session session(seed * 104729u);
    EXPECT_EQ(session.Play(12), "") << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, LiteralModel, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& path) {
                           return std::string(path.param ? "Detected" : "Baseline");
                         });

}  // namespace
}  // namespace tobrin
