// The default kick: every parameter at its host default, Trigger 128,
// rendered in calls of 256 samples.
//
// Expected values: derive_expected_values.py in this folder computes the
// kick from the formulas alone, in Python (IEEE doubles, a struct round trip
// for each float store, the sine table rebuilt with math.sin), independent
// of both the engine and the reference model. The sample bit patterns and
// voice fields below are its output; the decimal comments are the same
// values rounded.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

constexpr int kBlock = 256;
constexpr int kCallsReturningTrue = 165;
constexpr int kLastActiveSample = 42182;

struct PinnedSample {
  int index;
  uint32_t bits;
};

constexpr PinnedSample kPinnedSamples[] = {
    {0, 0x00000000},      // phase 0: entry 0 of the sine table
    {1, 0x44CF96EF},      // 1660.7167
    {2, 0x454F43F6},      // 3316.2476
    {3, 0x459B14FE},      // 4962.624
    {100, 0xC6F8E392},    // -31857.785
    {1000, 0x46CD0899},   // 26244.299
    {10000, 0x4698C65E},  // 19555.184
    {20000, 0xC59D9C38},  // -5043.5273
    {30000, 0xC504FA63},  // -2127.6492
    {40000, 0x447A234A},  // 1000.5514
    {42000, 0x4251EA08},  // 52.478546
    {kLastActiveSample, 0x3D13DA81},  // 0.036097053, the oscillator's last sample
    {kLastActiveSample + 1, 0x00000000},
};

TEST(DefaultKick, VoiceFieldsAtTheTrigger) {
  ModuleMachine machine;
  machine.Apply(DefaultsBlock(128));
  const VoiceState& v = machine.Voice();
  EXPECT_EQ(v.startFrequency[0], 356.0f);
  EXPECT_EQ(Bits(v.sweepStart[0]), 0xBE555400u);   // -27306/131072
  EXPECT_EQ(Bits(v.sweepCurve[0]), 0xBA2E2666u);   // -0.00066432951
  EXPECT_EQ(v.level[0], 1.0f);
  EXPECT_EQ(Bits(v.fadeStart[0]), 0xBF119CE2u);    // -0.5688001
  EXPECT_EQ(Bits(v.fadeEnd[0]), 0xBBB84DC0u);      // -0.0056245029
  EXPECT_EQ(Bits(v.fadeLength[0]), 0x4724CF8Du);   // 42191.551
  EXPECT_EQ(Bits(v.fadeEndTerm[0]), 0xBC384F3Eu);  // -0.011249362
  EXPECT_EQ(Bits(v.fadeNorm[0]), 0x3F1940FFu);     // 0.59864801
  EXPECT_EQ(Bits(v.fadeStep[0]), 0x375FF181u);     // 1.3348065e-05
  EXPECT_EQ(v.amplitude[0], 1.0f);
  EXPECT_EQ(v.peakAmplitude[0], 1.0f);
  EXPECT_EQ(v.phase[0], 0.0f);
  EXPECT_EQ(v.active[0], 1);
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(v.amplitude[k], 0.0f) << "oscillator " << k + 1;
    EXPECT_EQ(v.active[k], 0) << "oscillator " << k + 1;
  }
  EXPECT_NE(v.playing, 0);
}

TEST(DefaultKick, TrueForExactly165CallsOfPinnedSamplesThenFalse) {
  ModuleMachine machine;
  machine.Apply(DefaultsBlock(128));

  std::vector<float> samples;
  float block[kBlock];
  for (int call = 0; call < kCallsReturningTrue; ++call) {
    ASSERT_TRUE(machine.Render(block, kBlock)) << "call " << call;
    samples.insert(samples.end(), block, block + kBlock);
  }
  EXPECT_EQ(machine.Voice().playing, 0) << "the call in which the oscillator ended clears playing";
  for (int call = 0; call < 3; ++call) {
    for (float& s : block) s = 12345.0f;
    EXPECT_FALSE(machine.Render(block, kBlock));
    for (float s : block) ASSERT_EQ(s, 12345.0f) << "a false call wrote into the buffer";
  }

  for (const PinnedSample& pinned : kPinnedSamples)
    EXPECT_EQ(Bits(samples[static_cast<std::size_t>(pinned.index)]), pinned.bits)
        << "sample " << pinned.index << " is " << samples[static_cast<std::size_t>(pinned.index)];
  for (std::size_t n = kLastActiveSample + 1; n < samples.size(); ++n) ASSERT_EQ(Bits(samples[n]), 0u) << "sample " << n;
  EXPECT_EQ((kLastActiveSample + 1 + kBlock - 1) / kBlock, kCallsReturningTrue);
}

}  // namespace
}  // namespace tobrin::engine_test
