// Block-size invariance: one note rendered in calls of different sizes gives
// the same samples, and every call keeps the Render contract: on true exactly
// count samples written, on false nothing. On both render paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/render_path_fixture.h"

namespace tobrin::engine_test {
namespace {

constexpr float kUntouched = 98765.0f;
constexpr std::size_t kSampleLimit = 400000;

struct Note {
  const char* name;
  std::function<ParameterBlock()> block;
};

ParameterBlock AllThree(uint32_t mode, uint32_t noise) {
  ParameterBlock block = DefaultsBlock(160);
  for (int osc = 1; osc <= 3; ++osc) {
    WriteParameter(block, GroupIndex(osc, GroupField::StartFrequency), 300u + 250u * static_cast<uint32_t>(osc));
    WriteParameter(block, GroupIndex(osc, GroupField::Amplitude), 180);
    WriteParameter(block, GroupIndex(osc, GroupField::FadeLength), 20u + 6u * static_cast<uint32_t>(osc));
    WriteParameter(block, GroupIndex(osc, GroupField::SweepSteepness), 3000);
  }
  WriteParameter(block, kF1WaveIndex, noise);
  WriteParameter(block, kF2WaveIndex, 1);
  WriteParameter(block, kF3ModeIndex, mode);
  return block;
}

const Note kNotes[] = {
    {"default kick", [] { return DefaultsBlock(128); }},
    {"three oscillators added, noise held 2", [] { return AllThree(0, 2); }},
    {"oscillator 3 subtracted", [] { return AllThree(1, 0); }},
    // Oscillator 2 ends first (shortest fade), oscillator 3 outlasts it.
    {"frequency modulation", [] { return AllThree(2, 0); }},
    {"ring modulation, noise held 5", [] { return AllThree(3, 5); }},
    {"ring modulation without oscillator 2",
     [] {
       ParameterBlock block = AllThree(3, 0);
       WriteParameter(block, GroupIndex(2, GroupField::Amplitude), 0);
       return block;
     }},
    {"sweeps into the hold",
     [] {
       ParameterBlock block = AllThree(0, 0);
       for (int osc = 1; osc <= 3; ++osc) {
         WriteParameter(block, GroupIndex(osc, GroupField::StartFrequency), 150);
         WriteParameter(block, GroupIndex(osc, GroupField::SweepSteepness), 40000);
         WriteParameter(block, GroupIndex(osc, GroupField::FadeLength), 60);
       }
       return block;
     }},
    {"oscillator 1 alone sweeps into the hold",
     [] {
       ParameterBlock block = DefaultsBlock(128);
       WriteParameter(block, GroupIndex(1, GroupField::StartFrequency), 150);
       WriteParameter(block, GroupIndex(1, GroupField::SweepSteepness), 40000);
       return block;
     }},
};

// Renders one note on `path` in calls whose sizes `nextSize` chooses,
// checking every call's contract, and returns the samples of the true calls.
std::vector<float> RenderInCalls(RenderPath path, const Note& note, const std::function<int32_t()>& nextSize,
                                 std::string& failure) {
  ModuleMachine machine(path);
  machine.Apply(note.block());
  std::vector<float> samples;
  std::vector<float> buffer;
  while (samples.size() < kSampleLimit) {
    const int32_t count = nextSize();
    buffer.assign(static_cast<std::size_t>(count) + 4, kUntouched);
    const bool wrote = machine.Render(buffer.data(), count);
    const std::size_t written = wrote ? static_cast<std::size_t>(count) : 0;
    for (std::size_t n = 0; n < written; ++n)
      if (buffer[n] == kUntouched) failure = "a true call left sample " + std::to_string(n) + " of " + std::to_string(count) + " unwritten";
    for (std::size_t n = written; n < buffer.size(); ++n)
      if (buffer[n] != kUntouched) failure = "a call wrote beyond what it reported, at " + std::to_string(n);
    if (!failure.empty()) return samples;
    if (!wrote) {
      // Every later call is false as well.
      buffer.assign(64, kUntouched);
      if (machine.Render(buffer.data(), 64)) failure = "a false call was followed by a true one";
      return samples;
    }
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + count);
  }
  failure = "the note did not end within the sample limit";
  return samples;
}

using BlockSize = RenderPathFixture<RenderPath>;

TEST_P(BlockSize, EveryCallPatternGivesTheSameNote) {
  for (const Note& note : kNotes) {
    SCOPED_TRACE(note.name);
    std::string failure;
    const std::vector<float> single = RenderInCalls(Path(), note, [] { return 1; }, failure);
    ASSERT_EQ(failure, "") << "calls of 1";

    std::mt19937 random(2024);
    struct Pattern {
      const char* name;
      std::function<int32_t()> size;
    };
    const Pattern patterns[] = {
        {"calls of 7", [] { return 7; }},
        {"calls of 256", [] { return 256; }},
        {"calls of 4096", [] { return 4096; }},
        {"random sizes with empty calls between",
         [&random] {
           const auto r = random() % 100;
           if (r < 25) return int32_t{0};
           return static_cast<int32_t>(random() % 3000);
         }},
        {"alternating 0 and 1", [toggle = false]() mutable { return (toggle = !toggle) ? 0 : 1; }},
    };
    for (const Pattern& pattern : patterns) {
      SCOPED_TRACE(pattern.name);
      const std::vector<float> samples = RenderInCalls(Path(), note, pattern.size, failure);
      ASSERT_EQ(failure, "");
      // The same samples; a longer rendering only adds the 0.0 that follows
      // the end of the note in its last call.
      const std::size_t common = std::min(single.size(), samples.size());
      for (std::size_t n = 0; n < common; ++n)
        ASSERT_EQ(Bits(samples[n]), Bits(single[n])) << "sample " << n;
      const std::vector<float>& longer = samples.size() > single.size() ? samples : single;
      for (std::size_t n = common; n < longer.size(); ++n) ASSERT_EQ(Bits(longer[n]), 0u) << "sample " << n << " after the end";
    }
  }
}

// A call rendered in parts (RenderVoicePart, then EndRenderVoice) is the
// whole call: the same samples, and the same voice state after it, so that
// the state read between parts is the engine's inside one call. Calls of
// 256 samples, each split at random places, on the linked engine.
TEST_P(BlockSize, ACallInPartsIsTheWholeCall) {
  for (const Note& note : kNotes) {
    SCOPED_TRACE(note.name);
    VoiceState whole;
    ConstructVoice(whole);
    SetupVoice(whole);
    ApplyParameters(whole, note.block());
    VoiceState parts = whole;
    std::mt19937 random(7);
    float wholeSamples[256], partSamples[256];
    std::size_t done = 0;
    for (; done < kSampleLimit && whole.playing != 0; done += 256) {
      ASSERT_TRUE(RenderVoice(whole, wholeSamples, 256));
      for (int32_t at = 0; at < 256;) {
        const auto part = std::min<int32_t>(256 - at, static_cast<int32_t>(random() % 40));  // empty parts too
        RenderVoicePart(parts, partSamples + at, part);
        at += part;
      }
      EndRenderVoice(parts);
      for (std::size_t n = 0; n < 256; ++n) ASSERT_EQ(Bits(partSamples[n]), Bits(wholeSamples[n])) << "sample " << done + n;
      ASSERT_EQ(VoiceDifference(parts, whole), "") << "after sample " << done + 256;
    }
    EXPECT_EQ(parts.playing, 0) << "the note ends in both";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockSize, testing::ValuesIn(kRenderPaths), RenderPathTestName);

}  // namespace
}  // namespace tobrin::engine_test
