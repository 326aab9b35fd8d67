// The render loop: the noise source, the four uses of oscillator 3 with
// their end-of-call rule, fade envelopes and the end of a note, and the
// true/false contract of Render.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/fade.h"
#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

// Drives the engine through ModuleMachine and checks the samples together with the voice fields a
// call leaves behind. Notes come from parameter blocks (StartNoise, ModeNote) or, where the exact
// fade position matters, from StartFadeProbe, which fills the voice by hand. RenderNote plays a
// note to its end in calls of fixed size. A true call fills its whole buffer, with zeros after the
// end of the note, while a false call leaves it alone, which buffers prefilled with kUntouched
// reveal. A note that ends inside a call therefore shows in the return value of the next one.
constexpr float kUntouched = -12345.0f;

std::vector<float> Untouched(std::size_t count) { return std::vector<float>(count, kUntouched); }

// ASSERT_EQ returns from this helper only, so one message appears per buffer and the calling test
// goes on.
void ExpectUntouched(const std::vector<float>& buffer) {
  for (std::size_t n = 0; n < buffer.size(); ++n) ASSERT_EQ(buffer[n], kUntouched) << "sample " << n << " was written";
}

// A note on oscillator 1 alone in noise mode with hold length `hold`, its
// gain held at exactly 1.
void StartNoise(ModuleMachine& machine, uint32_t hold) {
  ParameterBlock block = DefaultsBlock(128);
  WriteParameter(block, kF1WaveIndex, hold);
  machine.Apply(block);
  HoldGain(machine.Voice(), 0, 1.0f);
}

// Integers of this size are exact in a float, so at gain 1 the output can be compared with plain
// equality. The sequence starts from the noise state 0 that Setup leaves.
constexpr float kFirstNoiseValues[] = {13849, -25233, -2803, -2305, 17568};

TEST(RenderLoop, FirstNoiseValuesAfterSetup) {
  for (uint32_t hold : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << "F1wave " << hold);
    ModuleMachine machine;
    StartNoise(machine, hold);
    // Room for five whole holds. With hold 3, sample 7 belongs to value 7 / 3 = 2, which is -2803,
    // and after sample 14 the hold count is back at 0.
    std::vector<float> out(5 * hold);
    ASSERT_TRUE(machine.Render(out.data(), static_cast<int32_t>(out.size())));
    for (std::size_t n = 0; n < out.size(); ++n) EXPECT_EQ(out[n], kFirstNoiseValues[n / hold]) << "sample " << n;
    EXPECT_EQ(machine.Voice().noiseHold, 0);
  }
}

TEST(RenderLoop, NoiseIsScaledByTheGainOfItsSample) {
  ModuleMachine machine;
  StartNoise(machine, 1);
  // Replaces the gain of 1 from StartNoise. 0.3f gives products that need rounding, so the
  // comparison pins how it is done: multiply in double, then round to float once.
  HoldGain(machine.Voice(), 0, 0.3f);
  float out[5];
  ASSERT_TRUE(machine.Render(out, 5));
  for (int n = 0; n < 5; ++n)
    EXPECT_EQ(Bits(out[n]), Bits(static_cast<float>(static_cast<double>(kFirstNoiseValues[n]) * static_cast<double>(0.3f))));
}

TEST(RenderLoop, NoiseHoldAcrossWaveChangesAndNotes) {
  ModuleMachine machine;
  StartNoise(machine, 3);
  float out[16];
  ASSERT_TRUE(machine.Render(out, 4));  // values 1, 1, 1, 2: two samples of value 2 still due
  EXPECT_EQ(machine.Voice().noiseHold, 2);

  // F1wave 0: the table from the next sample, the hold count kept.
  ParameterBlock block = EmptyBlock();
  WriteParameter(block, kF1WaveIndex, 0);
  machine.Apply(block);
  ASSERT_TRUE(machine.Render(out, 1));
  EXPECT_EQ(out[0], 0.0f) << "the sine at phase 0";
  EXPECT_EQ(machine.Voice().noiseHold, 2);

  // Back to noise with a longer hold: the old count runs out first, then
  // the new length applies. A note start resets neither.
  WriteParameter(block, kF1WaveIndex, 9);  // above the declared range: a longer hold
  WriteParameter(block, kTriggerIndex, 128);
  machine.Apply(block);
  // The trigger has started a new note, so the gain is held again; under a moving gain the bare
  // noise values below would not come out.
  HoldGain(machine.Voice(), 0, 1.0f);
  ASSERT_TRUE(machine.Render(out, 12));
  // Two samples left from the hold of 3, nine of the next value and one of the value after it: 2 +
  // 9 + 1 = 12.
  const float expected[12] = {-25233, -25233, -2803, -2803, -2803, -2803, -2803, -2803, -2803, -2803, -2803, -2305};
  for (int n = 0; n < 12; ++n) EXPECT_EQ(out[n], expected[n]) << "sample " << n;
}

// A note with oscillators chosen by `amps` (Amp1 of 1, 2, 3), every
// oscillator at the same frequency, sweep and fade, in `mode`.
ParameterBlock ModeNote(uint32_t mode, uint32_t amp1, uint32_t amp2, uint32_t amp3, uint32_t fadeLength2 = 20) {
  ParameterBlock block = DefaultsBlock(128);
  for (int osc = 1; osc <= 3; ++osc) {
    WriteParameter(block, GroupIndex(osc, GroupField::StartFrequency), 500);
    WriteParameter(block, GroupIndex(osc, GroupField::SweepSteepness), 1000);
    WriteParameter(block, GroupIndex(osc, GroupField::SweepMultiplier), 300);
    WriteParameter(block, GroupIndex(osc, GroupField::FadeLength), 20);
  }
  WriteParameter(block, GroupIndex(1, GroupField::Amplitude), amp1);
  WriteParameter(block, GroupIndex(2, GroupField::Amplitude), amp2);
  WriteParameter(block, GroupIndex(3, GroupField::Amplitude), amp3);
  // Must follow the loop, which gives oscillator 2 the common fade length. With the default of 20
  // nothing changes and the three oscillators stay alike apart from their amplitudes.
  WriteParameter(block, GroupIndex(2, GroupField::FadeLength), fadeLength2);
  WriteParameter(block, kF3ModeIndex, mode);
  return block;
}

// Renders a note in calls of `block` until Render returns false (at most
// `limit` samples) and returns the samples of the true calls.
std::vector<float> RenderNote(ModuleMachine& machine, int32_t block, std::size_t limit = 1 << 20) {
  // The last true call is kept whole, so the size is a multiple of `block` and includes the zeros
  // after the end. The limit is tested between calls and stops a note that would never end.
  std::vector<float> samples;
  std::vector<float> buffer(static_cast<std::size_t>(block));
  while (samples.size() < limit && machine.Render(buffer.data(), block)) samples.insert(samples.end(), buffer.begin(), buffer.end());
  return samples;
}

// Both oscillators produce the same value x on each sample, and x - x is +0.0, so the bits can be
// compared with 0. The size check keeps the test from passing on a note that ends at once.
TEST(RenderLoop, SubtractingAnIdenticalOscillator3GivesSilence) {
  ModuleMachine machine;
  machine.Apply(ModeNote(1, 254, 0, 254));
  const std::vector<float> samples = RenderNote(machine, 256);
  ASSERT_GT(samples.size(), 1000u);
  for (std::size_t n = 0; n < samples.size(); ++n) ASSERT_EQ(Bits(samples[n]), 0u) << "sample " << n;
}

// Doubling a float only raises its exponent, so 2.0f * one[n] is exact and no tolerance is needed.
TEST(RenderLoop, AddingAnIdenticalOscillator3Doubles) {
  ModuleMachine single, both;
  single.Apply(ModeNote(0, 254, 0, 0));
  both.Apply(ModeNote(0, 254, 0, 254));
  const std::vector<float> one = RenderNote(single, 256), two = RenderNote(both, 256);
  ASSERT_EQ(one.size(), two.size());
  for (std::size_t n = 0; n < one.size(); ++n) ASSERT_EQ(two[n], 2.0f * one[n]) << "sample " << n;
}

// Every mode, with every pair of oscillators 2 and 3 sounding or not,
// against the literal model; plus what each mode must show.
TEST(RenderLoop, EveryModeMatchesTheLiteralModel) {
  for (uint32_t mode : {0u, 1u, 2u, 3u, 7u}) {
    // Bit 0 stands for oscillator 1, bit 1 for oscillator 2 and bit 2 for oscillator 3. The trace
    // prints them in that order, so 0b011 appears as 110: oscillators 1 and 2 sound, 3 does not.
    for (uint32_t amps : {0b011u, 0b101u, 0b110u, 0b111u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", oscillators 1-3 sounding: " << (amps & 1) << ((amps >> 1) & 1)
                                      << ((amps >> 2) & 1));
      const ParameterBlock block = ModeNote(mode, (amps & 1) ? 254 : 0, (amps & 2) ? 200 : 0, (amps & 4) ? 254 : 0, 10);
      ModuleMachine machine;
      reference::ReferenceMachine model;
      model.Setup();
      machine.Apply(block);
      model.ApplyParameters(block.bytes);
      std::vector<float> a(256), b(256);
      // Comparing the voice after each call also catches state that has drifted without being
      // audible yet. The return values are asserted equal first, so testing `ra` alone is enough
      // to stop; 200 calls cap the run at 51200 samples.
      for (int call = 0; call < 200; ++call) {
        const bool ra = machine.Render(a.data(), 256), rb = model.Render(b.data(), 256);
        ASSERT_EQ(ra, rb) << "call " << call;
        if (!ra) break;
        for (std::size_t n = 0; n < a.size(); ++n) ASSERT_EQ(Bits(a[n]), Bits(b[n])) << "call " << call << " sample " << n;
        ASSERT_EQ(VoiceDifference(machine.Voice(), model.Voice()), "") << "call " << call;
      }
    }
  }
}

TEST(RenderLoop, FrequencyModulationWithoutOscillator3LeavesOscillator2Alone) {
  ModuleMachine fm, plain;
  fm.Apply(ModeNote(2, 0, 254, 0));
  plain.Apply(ModeNote(0, 0, 254, 0));
  const std::vector<float> a = RenderNote(fm, 256), b = RenderNote(plain, 256);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t n = 0; n < a.size(); ++n) ASSERT_EQ(Bits(a[n]), Bits(b[n])) << "sample " << n;
}

// Oscillator 2, the one to be modulated, has amplitude 0, so oscillator 3 has nothing to act on.
// It still steps through all 100 samples, hence the nonzero phase, and is switched off only when
// the call ends.
TEST(RenderLoop, FrequencyModulationEndsASilentOscillator3AtTheEndOfTheCall) {
  ModuleMachine machine;
  machine.Apply(ModeNote(2, 254, 0, 254));
  ModuleMachine alone;
  alone.Apply(ModeNote(0, 254, 0, 0));
  float out[100], expected[100];
  ASSERT_TRUE(machine.Render(out, 100));
  ASSERT_TRUE(alone.Render(expected, 100));
  for (int n = 0; n < 100; ++n) ASSERT_EQ(Bits(out[n]), Bits(expected[n])) << "oscillator 3 is unheard; sample " << n;
  EXPECT_EQ(machine.Voice().active[2], 0);
  EXPECT_NE(Bits(machine.Voice().phase[2]), 0u) << "it ran during the call";

  // A call of 0 samples applies the rule too.
  ModuleMachine zero;
  zero.Apply(ModeNote(2, 0, 0, 254));
  EXPECT_EQ(zero.Voice().active[2], 1);
  // The return value says whether a note was playing on entry, so this call is true although it
  // switches off the only active oscillator and clears playing. The call after it is the first to
  // return false.
  EXPECT_TRUE(zero.Render(out, 0));
  EXPECT_EQ(zero.Voice().active[2], 0);
  EXPECT_EQ(zero.Voice().playing, 0);
  EXPECT_FALSE(zero.Render(out, 0));
}

// Oscillator 2 is heard only through its product with oscillator 3, so nothing sounds. Its phase
// and fade must move on all the same, or the silent note would never reach its end.
TEST(RenderLoop, RingModulationWithoutOscillator3SilencesOscillator2ButStepsIt) {
  ModuleMachine machine;
  machine.Apply(ModeNote(3, 0, 254, 0));
  float out[300];
  ASSERT_TRUE(machine.Render(out, 300));
  for (int n = 0; n < 300; ++n) ASSERT_EQ(Bits(out[n]), 0u) << "sample " << n;
  EXPECT_NE(Bits(machine.Voice().phase[1]), 0u);
  EXPECT_NE(Bits(machine.Voice().fadePosition[1]), Bits(machine.Voice().fadeStart[1]));
}

TEST(RenderLoop, RingModulationWithoutOscillator2KeepsPlayingUntilOscillator3Ends) {
  ModuleMachine machine;
  machine.Apply(ModeNote(3, 0, 0, 254));
  const std::vector<float> samples = RenderNote(machine, 256);
  // fadeLength stays readable after the note has ended. The samples come in whole calls of 256, so
  // their number can exceed the fade length and the check is a lower bound.
  const double fadeLength = static_cast<double>(machine.Voice().fadeLength[2]);
  EXPECT_GE(static_cast<double>(samples.size()), fadeLength) << "calls return true while oscillator 3 runs unheard";
  for (std::size_t n = 0; n < samples.size(); ++n) ASSERT_EQ(Bits(samples[n]), 0u) << "sample " << n;
}

// The same lone oscillator 3 would be switched off at the end of the call in mode 2; here it is
// still active after 50 samples.
TEST(RenderLoop, ModeAboveThreeStepsOscillator3UnheardAndKeepsIt) {
  ModuleMachine machine;
  machine.Apply(ModeNote(7, 0, 0, 254));
  float out[50];
  ASSERT_TRUE(machine.Render(out, 50));
  for (int n = 0; n < 50; ++n) ASSERT_EQ(Bits(out[n]), 0u);
  EXPECT_EQ(machine.Voice().active[2], 1) << "no end-of-call rule outside mode 2";
  EXPECT_NE(Bits(machine.Voice().phase[2]), 0u);
}

// Oscillator 1 at 700 Hz from phase 0 with fade position 0, step 1/128 and
// end point `fadeEnd`; its gain follows the fade constants derived here.
void StartFadeProbe(ModuleMachine& machine, float fadeEnd) {
  // Writes the voice directly, so the machine must be fresh from Setup, which supplies the sine
  // wave, phase 0, level 1 and two inactive oscillators. A step of 1/128 is exact in binary: after
  // n steps the position is exactly n/128 and can meet an end point precisely.
  VoiceState& v = machine.Voice();
  v.playing = 1;
  v.active[0] = 1;
  v.frequency[0] = 700.0f;
  v.sweepRate[0] = 0.0f;
  v.amplitude[0] = v.peakAmplitude[0] = 1.0f;
  v.fadePosition[0] = 0.0f;
  v.fadeStep[0] = 1.0f / 128.0f;
  v.fadeEnd[0] = fadeEnd;
  const double endShape = fadeShape(static_cast<double>(fadeEnd));
  // The gain is (shape(position) + fadeEndTerm) * peak * fadeNorm. These two terms make it 1 at
  // position 0 and 0 at the end point, apart from float rounding.
  v.fadeEndTerm[0] = static_cast<float>(-endShape);
  v.fadeNorm[0] = static_cast<float>(1.0 / (fadeShape(0.0) - endShape));
}

struct FadeEndCase {
  const char* what;
  float fadeEnd;
  int lastSample;  // the last sample on which the oscillator sounds
};

// The position steps after a sample is output, and the fade ends only once it is strictly greater
// than the end. After sample 99 it is 100/128: past 99.5/128, so 99 is the last sample there, but
// only equal to 100/128, so that case sounds on to sample 100.
const FadeEndCase kFadeEndCases[] = {
    {"position passes the end after sample 100", 100.5f / 128.0f, 100},
    {"position lands exactly on the end: one more step", 100.0f / 128.0f, 100},
    {"position passes the end after sample 99", 99.5f / 128.0f, 99},
};

TEST(RenderLoop, LastOscillatorEndingInsideACall) {
  for (const FadeEndCase& c : kFadeEndCases) {
    SCOPED_TRACE(c.what);
    ModuleMachine machine;
    StartFadeProbe(machine, c.fadeEnd);
    std::vector<float> out = Untouched(256);
    ASSERT_TRUE(machine.Render(out.data(), 256));
    EXPECT_NE(Bits(out[static_cast<std::size_t>(c.lastSample)]), 0u);
    for (std::size_t n = static_cast<std::size_t>(c.lastSample) + 1; n < 256; ++n) ASSERT_EQ(Bits(out[n]), 0u) << "sample " << n;
    EXPECT_EQ(machine.Voice().playing, 0);
    std::vector<float> next = Untouched(256);
    EXPECT_FALSE(machine.Render(next.data(), 256));
    ExpectUntouched(next);

    // Sample by sample: active through the last sample's fade step only if
    // the position has not passed the end.
    ModuleMachine stepwise;
    StartFadeProbe(stepwise, c.fadeEnd);
    // Calls of one sample must give the same bits as one call of 256. The active flag falls in the
    // fade step of the last sample itself, not in the call that follows.
    for (int n = 0; n <= c.lastSample; ++n) {
      float s;
      ASSERT_TRUE(stepwise.Render(&s, 1)) << "sample " << n;
      EXPECT_EQ(Bits(s), Bits(out[static_cast<std::size_t>(n)])) << "sample " << n;
      EXPECT_EQ(stepwise.Voice().active[0], n < c.lastSample ? 1 : 0) << "after sample " << n;
    }
  }
}

TEST(RenderLoop, AFadeStepToOneOrBeyondEndsWithGainZero) {
  ModuleMachine machine;
  StartFadeProbe(machine, 0.95f);
  // One step goes from 0.9 to 1.1, past the end point 0.95 and past 1. Sample 0 proves nothing,
  // since the sine is 0 at phase 0; sample 1 is silent only because the gain is.
  machine.Voice().fadePosition[0] = 0.9f;
  machine.Voice().fadeStep[0] = 0.2f;
  float out[2];
  ASSERT_TRUE(machine.Render(out, 2));
  EXPECT_EQ(machine.Voice().active[0], 0);
  EXPECT_EQ(Bits(machine.Voice().amplitude[0]), 0u);
  EXPECT_EQ(Bits(out[1]), 0u);
}

TEST(RenderLoop, CountZeroWritesNothingAndReturnsTrue) {
  ModuleMachine machine;
  machine.Apply(DefaultsBlock(128));
  const VoiceState before = machine.Voice();
  float sentinel = kUntouched;
  EXPECT_TRUE(machine.Render(&sentinel, 0));
  EXPECT_EQ(sentinel, kUntouched);
  EXPECT_EQ(VoiceDifference(before, machine.Voice()), "");
}

TEST(RenderLoop, BeforeAnyNoteAndAfterTheEndNothingIsWritten) {
  ModuleMachine machine;
  std::vector<float> buffer = Untouched(64);
  EXPECT_FALSE(machine.Render(buffer.data(), 64));
  ExpectUntouched(buffer);
  machine.Apply(DefaultsBlock(128));
  // RenderNote has a buffer of its own, so `buffer` still holds the sentinel for the second check.
  RenderNote(machine, 4096);
  EXPECT_FALSE(machine.Render(buffer.data(), 64));
  ExpectUntouched(buffer);
}

TEST(RenderLoop, ANoteWithAllPeaksZeroPlaysOneCallOfSilence) {
  ModuleMachine machine;
  ParameterBlock block = DefaultsBlock(128);
  WriteParameter(block, GroupIndex(1, GroupField::Amplitude), 0);
  machine.Apply(block);
  // The trigger sets playing even though no peak is above 0. The first Render clears it, after
  // filling its buffer with zeros.
  EXPECT_NE(machine.Voice().playing, 0);
  std::vector<float> buffer = Untouched(64);
  EXPECT_TRUE(machine.Render(buffer.data(), 64));
  for (float s : buffer) ASSERT_EQ(Bits(s), 0u);
  EXPECT_EQ(machine.Voice().playing, 0);
  buffer = Untouched(64);
  EXPECT_FALSE(machine.Render(buffer.data(), 64));
  ExpectUntouched(buffer);
}

TEST(RenderLoop, ASilentRestartRunsOnUntilItsFadeEnds) {
  ModuleMachine machine;
  machine.Apply(DefaultsBlock(128));
  float buffer[256];
  ASSERT_TRUE(machine.Render(buffer, 256));
  // Oscillator 1 is still active from the first note, so a new peak of 0 does not switch it off;
  // it runs through the new short fade. The call of 5 samples stops inside that fade and the call
  // of 20 passes its end.
  ParameterBlock silence = EmptyBlock();
  WriteParameter(silence, GroupIndex(1, GroupField::Amplitude), 0);
  WriteParameter(silence, GroupIndex(1, GroupField::FadeLength), 2);  // about 13 samples
  WriteParameter(silence, kTriggerIndex, 128);
  machine.Apply(silence);
  EXPECT_EQ(machine.Voice().active[0], 1);
  ASSERT_TRUE(machine.Render(buffer, 5));
  for (int n = 0; n < 5; ++n) EXPECT_EQ(buffer[n], 0.0f) << "a negative level times gain 0 is -0.0";
  EXPECT_EQ(machine.Voice().active[0], 1) << "still fading";
  EXPECT_NE(machine.Voice().playing, 0);
  ASSERT_TRUE(machine.Render(buffer, 20));
  EXPECT_EQ(machine.Voice().active[0], 0);
  EXPECT_EQ(machine.Voice().playing, 0);
}

TEST(RenderLoop, NewFadePointsDuringANoteActAtOnce) {
  ModuleMachine machine;
  machine.Apply(DefaultsBlock(128));
  float buffer[1000];
  ASSERT_TRUE(machine.Render(buffer, 1000));
  const VoiceState before = machine.Voice();

  // A new end point further on: the amplitude formula changes at once,
  // step and position carry on.
  ParameterBlock block = EmptyBlock();
  WriteParameter(block, GroupIndex(1, GroupField::FadeEnd), 150);
  machine.Apply(block);
  ASSERT_TRUE(machine.Render(buffer, 1));
  // Refers to the live voice, while `before` is a copy, so later checks on `v` see the state after
  // the latest Apply or Render.
  const VoiceState& v = machine.Voice();
  EXPECT_EQ(Bits(v.fadeStep[0]), Bits(before.fadeStep[0]));
  const float x = static_cast<float>(static_cast<double>(before.fadeStep[0]) + static_cast<double>(before.fadePosition[0]));
  EXPECT_EQ(Bits(v.fadePosition[0]), Bits(x));
  const double endShape = fadeShape(static_cast<double>(fadePoint(150)));
  const float endTerm = static_cast<float>(-endShape);
  // The start point has not changed, so the old fadeStart still counts and only the end shape is
  // new. The factor 1.0 in the gain below is the peak amplitude.
  const float norm = static_cast<float>(1.0 / (fadeShape(static_cast<double>(before.fadeStart[0])) - endShape));
  EXPECT_EQ(Bits(v.fadeEndTerm[0]), Bits(endTerm));
  EXPECT_EQ(Bits(v.fadeNorm[0]), Bits(norm));
  const float gain = static_cast<float>((fadeShape(static_cast<double>(x)) + static_cast<double>(endTerm)) * 1.0 * static_cast<double>(norm));
  EXPECT_EQ(Bits(v.amplitude[0]), Bits(gain));

  // An end point below the current position ends the fade at the next
  // sample. Byte 10 equals the start point, so the fix-up moves the end to
  // fadeStart + 0.001, still below the position reached after 1001 samples.
  WriteParameter(block, GroupIndex(1, GroupField::FadeEnd), 10);
  machine.Apply(block);
  // Apply only moves the end point; the oscillator stays active until a fade step finds the
  // position past it. That step follows the output of the first sample, so silence is required
  // only from buffer[1].
  ASSERT_LT(v.fadeEnd[0], v.fadePosition[0]);
  EXPECT_EQ(v.active[0], 1);
  ASSERT_TRUE(machine.Render(buffer, 2));
  EXPECT_EQ(v.active[0], 0);
  EXPECT_EQ(Bits(buffer[1]), 0u);
}

}  // namespace
}  // namespace tobrin::engine_test
