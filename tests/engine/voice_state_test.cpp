// The voice state of a new instance, the defaults of Setup, and Halt.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

// Pins what creation, Setup and Halt do to the voice, comparing floats mostly as raw bits so that
// -0.0 or a rounding difference counts. Setup writes a fixed set of defaults and clears the active
// flags, but leaves the running fade, gain and frequency fields as they were. Halt clears playing
// alone, so a bare trigger is enough to sound the same note again. Because Voice() gives access to
// the live state, the tests copy it before the call they examine.
TEST(VoiceState, NewInstanceHasHoldDecayAndEverythingElseZero) {
  ModuleMachine machine(/*setup=*/false);
  const VoiceState& v = machine.Voice();
  EXPECT_EQ(Bits(v.holdDecay), 0x3F7FB5BDu);  // e^(-1/882) = 0.99886686
// Expanded once for each field name in TOBRIN_VOICE_FLOAT_ARRAYS, so a float array added to that
// list is checked here without further change. Bits equal to 0 mean +0.0; -0.0 would fail.
#define TOBRIN_EXPECT_ZERO(field) \
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Bits(v.field[k]), 0u) << #field << "[" << k << "]";
  TOBRIN_VOICE_FLOAT_ARRAYS(TOBRIN_EXPECT_ZERO)
#undef TOBRIN_EXPECT_ZERO
  for (int k = 0; k < 3; ++k) EXPECT_EQ(v.active[k], 0);
  EXPECT_EQ(v.osc1Wave, 0);
  EXPECT_EQ(v.osc3Mode, 0);
  EXPECT_EQ(v.noiseState, 0u);
  EXPECT_EQ(v.noiseHold, 0);
  EXPECT_EQ(v.playing, 0);
  EXPECT_EQ(v.osc2Table, nullptr);
  EXPECT_EQ(v.sineTable, nullptr);
}

// Lists only what Setup writes, because it is also used on an instance that was interrupted in
// mid-note. Fields that Setup leaves alone must not be added here; they differ between the two
// uses.
void ExpectSetupDefaults(const VoiceState& v) {
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(testing::Message() << "oscillator " << k + 1);
    EXPECT_EQ(Bits(v.phase[k]), 0u);
    EXPECT_EQ(v.startFrequency[k], 700.0f);
    EXPECT_EQ(v.sweepStart[k], -0.25f);
    EXPECT_EQ(Bits(v.sweepCurve[k]), 0x394CCCCDu);  // nearest float to 1/5120
    EXPECT_EQ(v.level[k], k == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(v.active[k], 0);
  }
  EXPECT_EQ(v.osc1Wave, 0);
  EXPECT_EQ(v.osc3Mode, 0);
  EXPECT_EQ(v.noiseState, 0u);
  EXPECT_EQ(v.noiseHold, 0);
  EXPECT_EQ(v.playing, 0);
  // Asserted rather than expected, as the last check reads through this pointer.
  ASSERT_NE(v.sineTable, nullptr);
  EXPECT_EQ(v.osc2Table, v.sineTable);
  // Entry 512 of 2048 is a quarter of the period, where a sine reaches its peak.
  EXPECT_EQ(v.sineTable[512], 32767) << "sineTable designates the sine table";
}

TEST(VoiceState, SetupWritesTheDefaults) {
  ModuleMachine machine;
  ExpectSetupDefaults(machine.Voice());
  EXPECT_EQ(Bits(machine.Voice().holdDecay), 0x3F7FB5BDu);
}

TEST(VoiceState, SetupOfASecondInstanceSharesTheSineTable) {
  ModuleMachine first;
  ModuleMachine second;
  EXPECT_EQ(first.Voice().sineTable, second.Voice().sineTable);
}

// A sounding note on all three oscillators in noise and ring mode, so that
// every field Setup must restore differs from its default.
ParameterBlock BusyNote() {
  ParameterBlock block = DefaultsBlock(200);
  for (int osc = 1; osc <= 3; ++osc) {
    // Gives 440, 880 and 1320, none of which is the default 700, so a start frequency that Setup
    // failed to restore would show.
    WriteParameter(block, GroupIndex(osc, GroupField::StartFrequency), 440u * static_cast<uint32_t>(osc));
    WriteParameter(block, GroupIndex(osc, GroupField::Amplitude), 200);
  }
  WriteParameter(block, kF1WaveIndex, 3);
  WriteParameter(block, kF2WaveIndex, 2);
  WriteParameter(block, kF3ModeIndex, 3);
  return block;
}

TEST(VoiceState, SetupDuringANoteSilencesItAndKeepsTheRunningFields) {
  ModuleMachine machine;
  machine.Apply(BusyNote());
  float buffer[300];
  ASSERT_TRUE(machine.Render(buffer, 300));
  const VoiceState before = machine.Voice();
  // Without this the later check for noise state 0 could pass on a note that never drew a noise
  // value.
  ASSERT_NE(before.noiseState, 0u);

  machine.Setup();
  const VoiceState& after = machine.Voice();
  ExpectSetupDefaults(after);
  // None of these fields is reset, so they must carry the exact bits they had when Setup
  // interrupted the note.
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(testing::Message() << "oscillator " << k + 1);
    EXPECT_EQ(Bits(after.fadePosition[k]), Bits(before.fadePosition[k]));
    EXPECT_EQ(Bits(after.amplitude[k]), Bits(before.amplitude[k]));
    EXPECT_EQ(Bits(after.lastOutput[k]), Bits(before.lastOutput[k]));
    EXPECT_EQ(Bits(after.frequency[k]), Bits(before.frequency[k]));
    EXPECT_EQ(Bits(after.sweepRate[k]), Bits(before.sweepRate[k]));
    EXPECT_EQ(Bits(after.peakAmplitude[k]), Bits(before.peakAmplitude[k]));
    EXPECT_EQ(Bits(after.fadeStart[k]), Bits(before.fadeStart[k]));
    EXPECT_EQ(Bits(after.fadeEnd[k]), Bits(before.fadeEnd[k]));
    EXPECT_EQ(Bits(after.fadeLength[k]), Bits(before.fadeLength[k]));
    EXPECT_EQ(Bits(after.fadeStep[k]), Bits(before.fadeStep[k]));
    EXPECT_EQ(Bits(after.fadeEndTerm[k]), Bits(before.fadeEndTerm[k]));
    EXPECT_EQ(Bits(after.fadeNorm[k]), Bits(before.fadeNorm[k]));
  }
  // A value the silent voice would not write, so the loop after Render shows that the buffer was
  // left alone.
  for (float& s : buffer) s = -1.0f;
  EXPECT_FALSE(machine.Render(buffer, 300));
  for (float s : buffer) ASSERT_EQ(s, -1.0f);
}

TEST(VoiceState, HaltStopsOutputAndKeepsTheRestUntilTheNextNote) {
  ModuleMachine machine;
  machine.Apply(BusyNote());
  float buffer[64];
  ASSERT_TRUE(machine.Render(buffer, 64));
  VoiceState before = machine.Voice();

  machine.Halt();
  VoiceState after = machine.Voice();
  EXPECT_EQ(after.playing, 0);
  // Puts the one permitted change back, so that the comparison covers every other field
  // VoiceDifference looks at.
  after.playing = before.playing;
  EXPECT_EQ(VoiceDifference(before, after), "") << "Halt changed more than playing";

  for (float& s : buffer) s = 7.0f;
  EXPECT_FALSE(machine.Render(buffer, 64));
  for (float s : buffer) ASSERT_EQ(s, 7.0f);
  // The false call must not clear the active flags either: the output is stopped by playing, not
  // by ending the oscillators.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(machine.Voice().active[k], before.active[k]);

  // Holds nothing but the trigger, so the new note has to use the parameters the voice kept
  // through Halt.
  ParameterBlock trigger = EmptyBlock();
  WriteParameter(trigger, kTriggerIndex, 128);
  machine.Apply(trigger);
  EXPECT_TRUE(machine.Render(buffer, 64));
}

TEST(VoiceState, HaltOnASilentInstanceChangesNothing) {
  ModuleMachine machine;
  const VoiceState before = machine.Voice();
  machine.Halt();
  EXPECT_EQ(VoiceDifference(before, machine.Voice()), "");
}

}  // namespace
}  // namespace tobrin::engine_test
