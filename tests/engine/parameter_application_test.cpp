// Parameter application: the fade mappings, the conversions of each raw
// value to its voice field (exact bit patterns), the fade fix-up and the
// start of a note. Expected bit patterns were computed from the conversion
// formulas in Python (derive_expected_values.py prints them) and agree
// with the rounded decimal values in the comments beside them.
#include <gtest/gtest.h>

#include <limits>

#include "engine/fade.h"
#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

using FloatArray = float (VoiceState::*)[3];

struct FadePointCase {
  uint32_t byte;
  uint32_t bits;
};

// Bytes 0 to 126 map to -0.95^(byte + 1), 127 and 128 to 0, and 129 to 254 to 0.95^(255 - byte):
// byte 10 gives exponent 11, byte 129 exponent 126. The rows include the bytes on both sides of
// each change of branch.
constexpr FadePointCase kFadePointCases[] = {
    {0, 0xBF733333},    // -0.95
    {10, 0xBF119CE2},   // -0.95^11 = -0.5688001
    {100, 0xBBB84DC0},  // -0.95^101 = -0.0056245029
    {126, 0xBAC2455B},  // -0.95^127 = -0.0014821695: still the negative branch
    {127, 0x00000000},  // the zero band
    {128, 0x00000000},  // the zero band, not 0.95^127
    {129, 0x3ACC7EE7},  // 0.95^126 = 0.0015601785
    {254, 0x3F733333},  // 0.95
};

TEST(FadePoint, TellingValues) {
  for (const FadePointCase& c : kFadePointCases) {
    EXPECT_EQ(Bits(fadePoint(c.byte)), c.bits) << "fadePoint(" << c.byte << ")";
    EXPECT_EQ(Bits(reference::ReferenceFadePoint(c.byte)), c.bits) << "reference fadePoint(" << c.byte << ")";
  }
}

TEST(FadePoint, EveryByteThroughTheModuleMatchesTheLiteralMapping) {
  ModuleMachine machine;
  // 255 is left out because it is the no-value mark of these bytes and sets no fade point.
  for (uint32_t v = 0; v <= 254; ++v) {
    ParameterBlock block = EmptyBlock();
    WriteParameter(block, GroupIndex(2, GroupField::FadeStart), v);
    WriteParameter(block, GroupIndex(3, GroupField::FadeEnd), v);
    machine.Apply(block);
    const float expected = reference::ReferenceFadePoint(v);
    EXPECT_EQ(Bits(machine.Voice().fadeStart[1]), Bits(expected)) << "AmpWSt1 of oscillator 2 = " << v;
    EXPECT_EQ(Bits(fadePoint(v)), Bits(expected)) << "fadePoint(" << v << ")";
    // The mirror holds only up to 125: byte 126 is -0.95^127, but its partner 128 lies in the zero
    // band, and 127 is its own partner.
    if (v <= 125) {
      EXPECT_EQ(Bits(fadePoint(254 - v)), Bits(-fadePoint(v))) << "mirror of " << v;
    }
  }
}

// The fade constants rest on these properties. With a strictly falling shape, shape(start) -
// shape(end) is above 0 whenever the end lies above the start, so fadeNorm can be its reciprocal.
// The points stop at -0.999 and 0.999, short of -1 and 1.
TEST(FadeShape, ZeroOddAndStrictlyDecreasing) {
  EXPECT_EQ(fadeShape(0.0), 0.0);
  double previous = std::numeric_limits<double>::infinity();
  for (int i = -999; i <= 999; ++i) {
    const double x = i / 1000.0;
    EXPECT_EQ(fadeShape(x), reference::ReferenceFadeShape(x)) << x;
    EXPECT_EQ(fadeShape(-x), -fadeShape(x)) << x;
    EXPECT_LT(fadeShape(x), previous) << x;
    previous = fadeShape(x);
  }
  EXPECT_GT(fadeShape(-0.5), 0.0);
  EXPECT_LT(fadeShape(0.5), 0.0);
}

struct ConversionCase {
  std::size_t parameter;
  uint32_t raw;
  FloatArray field;
  const char* fieldName;
  uint32_t bits;
};

// Start frequency is the raw value itself. Sweep start is -raw / 2^17, so 128 gives -2^-10; sweep
// curve is about -raw x 0.0025 / 65536, so 20 gives -7.63e-07; level is raw / 254, so 127 gives
// 0.5. Fade length is 441000 x ((raw + 2) / 129)^3: raw 127 gives 441000 and raw 2 gives 13.1477.
// It stays above 0 even for raw 0.
const ConversionCase kConversionCases[] = {
    {GroupIndex(1, GroupField::StartFrequency), 356, &VoiceState::startFrequency, "startFrequency", 0x43B20000},
    {GroupIndex(1, GroupField::StartFrequency), 20000, &VoiceState::startFrequency, "startFrequency", 0x469C4000},  // out of range
    {GroupIndex(1, GroupField::SweepSteepness), 1, &VoiceState::sweepStart, "sweepStart", 0xB7000000},        // -2^-17
    {GroupIndex(1, GroupField::SweepSteepness), 27306, &VoiceState::sweepStart, "sweepStart", 0xBE555400},    // -0.20832825
    {GroupIndex(2, GroupField::SweepSteepness), 128, &VoiceState::sweepStart, "sweepStart", 0xBA800000},      // -2^-10
    {GroupIndex(3, GroupField::SweepSteepness), 65535, &VoiceState::sweepStart, "sweepStart", 0xBEFFFF00},    // -0.49999237
    {GroupIndex(1, GroupField::SweepMultiplier), 1, &VoiceState::sweepCurve, "sweepCurve", 0xB323D70A},       // -5368709 x 2^-47
    {GroupIndex(1, GroupField::SweepMultiplier), 17415, &VoiceState::sweepCurve, "sweepCurve", 0xBA2E2666},   // -0.00066432951
    {GroupIndex(2, GroupField::SweepMultiplier), 20, &VoiceState::sweepCurve, "sweepCurve", 0xB54CCCCC},      // -7.6293941e-07
    {GroupIndex(3, GroupField::SweepMultiplier), 65535, &VoiceState::sweepCurve, "sweepCurve", 0xBB23D666},   // -0.0024999618
    {GroupIndex(1, GroupField::Amplitude), 0, &VoiceState::level, "level", 0x00000000},
    {GroupIndex(1, GroupField::Amplitude), 1, &VoiceState::level, "level", 0x3B810204},                      // 2113665 x 2^-29
    {GroupIndex(2, GroupField::Amplitude), 127, &VoiceState::level, "level", 0x3F000000},                    // 0.5
    {GroupIndex(3, GroupField::Amplitude), 254, &VoiceState::level, "level", 0x3F800000},                    // 1
    {GroupIndex(1, GroupField::FadeLength), 0, &VoiceState::fadeLength, "fadeLength", 0x3FD25CEF},           // 1.6434611
    {GroupIndex(1, GroupField::FadeLength), 2, &VoiceState::fadeLength, "fadeLength", 0x41525CEF},           // 13.147689
    {GroupIndex(2, GroupField::FadeLength), 40, &VoiceState::fadeLength, "fadeLength", 0x466DD060},          // 15220.094
    {GroupIndex(1, GroupField::FadeLength), 57, &VoiceState::fadeLength, "fadeLength", 0x4724CF8D},          // 42191.551
    {GroupIndex(3, GroupField::FadeLength), 127, &VoiceState::fadeLength, "fadeLength", 0x48D75500},         // 441000
    {GroupIndex(3, GroupField::FadeLength), 254, &VoiceState::fadeLength, "fadeLength", 0x4A525CEF},         // 3446587.75
};

TEST(Conversions, ExactBitPatterns) {
  for (const ConversionCase& c : kConversionCases) {
    // Each row gets a new instance and model, so an earlier row's value cannot hide a missing
    // write. The model needs an explicit Setup; ModuleMachine's constructor runs its own.
    ModuleMachine machine;
    reference::ReferenceMachine model;
    model.Setup();
    ParameterBlock block = EmptyBlock();
    WriteParameter(block, c.parameter, c.raw);
    machine.Apply(block);
    model.ApplyParameters(block.bytes);
    const int k = kParameters[c.parameter].oscillator - 1;
    EXPECT_EQ(Bits((machine.Voice().*c.field)[k]), c.bits) << c.fieldName << "[" << k << "] from raw " << c.raw;
    // Comparing the whole state also catches a parameter that changes a field or an oscillator
    // other than its own.
    EXPECT_EQ(VoiceDifference(machine.Voice(), model.Voice()), "") << "raw " << c.raw << " for parameter " << c.parameter;
  }
}

// Every raw value of every byte parameter of one group, and every raw value
// of oscillator 1's three words, against the literal model.
TEST(Conversions, EveryRawValueConvertsLikeTheLiteralModel) {
  // One pair serves the whole run, so each block lands on the state the earlier ones left, moved
  // fade ends included. Both sides must therefore get the same blocks in the same order.
  ModuleMachine machine;
  reference::ReferenceMachine model;
  model.Setup();
  auto check = [&](std::size_t index, uint32_t raw) {
    ParameterBlock block = EmptyBlock();
    WriteParameter(block, index, raw);
    machine.Apply(block);
    model.ApplyParameters(block.bytes);
    const std::string difference = VoiceDifference(machine.Voice(), model.Voice());
    // The ASSERT macros return without a value and so do not compile in a lambda that returns
    // bool. The result lets the loops stop at the first difference, which would otherwise tend to
    // repeat in the states that follow.
    if (!difference.empty()) ADD_FAILURE() << "parameter " << index << " raw " << raw << ":\n" << difference;
    return difference.empty();
  };
  for (int osc = 1; osc <= 3; ++osc)
    for (GroupField field : {GroupField::Amplitude, GroupField::FadeStart, GroupField::FadeEnd, GroupField::FadeLength, GroupField::Selector})
      for (uint32_t raw = 0; raw <= 254; ++raw)
        if (!check(GroupIndex(osc, field), raw)) return;
  for (GroupField field : {GroupField::StartFrequency, GroupField::SweepSteepness, GroupField::SweepMultiplier})
    for (uint32_t raw = 1; raw <= 65535; ++raw)
      if (!check(GroupIndex(1, field), raw)) return;
}

TEST(Conversions, SelectorsAreStoredUnchangedEvenOutOfRange) {
  ModuleMachine machine;
  ParameterBlock block = EmptyBlock();
  WriteParameter(block, kF1WaveIndex, 9);
  WriteParameter(block, kF3ModeIndex, 7);
  machine.Apply(block);
  EXPECT_EQ(machine.Voice().osc1Wave, 9);
  EXPECT_EQ(machine.Voice().osc3Mode, 7);
  const int16_t* sine = machine.Voice().sineTable;
  // 0 comes last, so the pointer has to come back from table 2 to the sine table; tried first, it
  // could pass on a pointer that was already there.
  for (uint32_t v : {1u, 2u, 0u}) {
    WriteParameter(block, kF2WaveIndex, v);
    machine.Apply(block);
    EXPECT_EQ(machine.Voice().osc2Table, sine + 2048 * v) << "F2wave " << v;
  }
}

struct FixUpCase {
  const char* what;
  uint32_t fadeStartByte;  // 255 = no value
  uint32_t fadeEndByte;    // 255 = no value
  uint32_t startBits, endBits, endTermBits, normBits;
};

// Applied one after another to oscillator 1 of one instance, starting from
// the state after Setup (both fade points 0).
constexpr FixUpCase kFixUpSequence[] = {
    {"first call after Setup, no values", 255, 255, 0x00000000, 0x3A83126F, 0x3B031278, 0x43F9FFEF},
    {"a second empty call changes nothing", 255, 255, 0x00000000, 0x3A83126F, 0x3B031278, 0x43F9FFEF},
    {"start 200 above end 100", 200, 100, 0x3D73DEB3, 0x3D77F746, 0x3DF8E0C7, 0x43F74F51},
    {"start back to 10 keeps the moved end", 10, 255, 0xBF119CE2, 0x3D77F746, 0x3DF8E0C7, 0x3F0DF83A},
    {"both 254", 254, 254, 0x3F733333, 0x3F7374BC, 0x419F2A2E, 0x401CB383},
    {"both 0", 0, 0, 0xBF733333, 0xBF72F1AA, 0xC198C211, 0x402317BC},
    {"the defaults 10 and 100", 10, 100, 0xBF119CE2, 0xBBB84DC0, 0xBC384F3E, 0x3F1940FF},
    {"an empty call leaves separated points alone", 255, 255, 0xBF119CE2, 0xBBB84DC0, 0xBC384F3E, 0x3F1940FF},
};

TEST(FadeFixUp, SequenceOfApplications) {
  // The rows depend on their order, because each starts from the fade points the one before left.
  // When the end does not lie above the start, it moves to the start + 0.001 and stays there:
  // bytes 200 and 100 give a start of 0.059539 and an end of 0.060539, and the next row, which
  // sets only the start, still finds 0.060539.
  ModuleMachine machine;
  for (const FixUpCase& c : kFixUpSequence) {
    SCOPED_TRACE(c.what);
    ParameterBlock block = EmptyBlock();
    WriteParameter(block, GroupIndex(1, GroupField::FadeStart), c.fadeStartByte);
    WriteParameter(block, GroupIndex(1, GroupField::FadeEnd), c.fadeEndByte);
    machine.Apply(block);
    const VoiceState& v = machine.Voice();
    EXPECT_EQ(Bits(v.fadeStart[0]), c.startBits) << v.fadeStart[0];
    EXPECT_EQ(Bits(v.fadeEnd[0]), c.endBits) << v.fadeEnd[0];
    // The end term is minus the fade shape at the end point and equals 2 x end / (1 - end^2): an
    // end of 0.001 gives 0.002000002.
    EXPECT_EQ(Bits(v.fadeEndTerm[0]), c.endTermBits) << v.fadeEndTerm[0];
    // The norm is the reciprocal of the shape at the start plus the end term, which makes the gain
    // factor 1 at the start and 0 at the end. In the first row the shape at 0 is 0, so the norm is
    // 1 / 0.002000002 = 499.9995. Equal fade points would make the sum 0, which the moved end
    // prevents.
    EXPECT_EQ(Bits(v.fadeNorm[0]), c.normBits) << v.fadeNorm[0];
    // Oscillators 2 and 3 got no values: the first fix-up separated them once.
    for (int k = 1; k < 3; ++k) EXPECT_EQ(Bits(v.fadeEnd[k]), 0x3A83126Fu) << "oscillator " << k + 1;
  }
}

TEST(FadeFixUp, AnEmptyBlockChangesNothingElse) {
  ModuleMachine machine;
  machine.Apply(EmptyBlock());
  // This must be a copy: Voice() returns a reference, and the second Apply would be compared with
  // itself.
  const VoiceState once = machine.Voice();
  machine.Apply(EmptyBlock());
  EXPECT_EQ(VoiceDifference(once, machine.Voice()), "");
  EXPECT_EQ(machine.Voice().playing, 0);
  // Apart from the fix-up, the first empty block left the Setup defaults.
  ModuleMachine fresh;
  VoiceState expected = fresh.Voice();
  // Only the three fields the fix-up writes are carried over, so another change made by the first
  // empty block shows as a difference. VoiceDifference compares the table pointers as addresses
  // here, which needs both instances to come from the same loaded module.
  for (int k = 0; k < 3; ++k) {
    expected.fadeEnd[k] = once.fadeEnd[k];
    expected.fadeEndTerm[k] = once.fadeEndTerm[k];
    expected.fadeNorm[k] = once.fadeNorm[k];
  }
  EXPECT_EQ(VoiceDifference(expected, once), "");
}

TEST(Trigger, VolumeScalesTheLevel) {
  struct Case {
    uint32_t trigger, amp;
    float gain;
  };
  // The gain is level x Trigger / 128: 255 at full level gives 1.9921875, so a gain can exceed 1,
  // and 64 at half level gives 0.25. These results are exact in binary, so plain equality is
  // enough.
  const Case cases[] = {{128, 254, 1.0f}, {255, 254, 1.9921875f}, {1, 254, 0.0078125f}, {128, 127, 0.5f}, {64, 127, 0.25f}};
  for (const Case& c : cases) {
    ModuleMachine machine;
    ParameterBlock block = DefaultsBlock(c.trigger);
    WriteParameter(block, GroupIndex(1, GroupField::Amplitude), c.amp);
    machine.Apply(block);
    EXPECT_EQ(machine.Voice().amplitude[0], c.gain) << "Trigger " << c.trigger << ", Amp1 " << c.amp;
    EXPECT_EQ(machine.Voice().peakAmplitude[0], c.gain) << "Trigger " << c.trigger << ", Amp1 " << c.amp;
  }
}

struct RestartPhaseCase {
  const char* what;
  int active;
  float amplitude;
  float lastOutput;
  uint32_t phaseBits;
};

// The phase is the arcsine of lastOutput x gain / 32768, the point where a sine has the level that
// was sounding. An inactive oscillator, or a gain below the double 0.01, gives phase 0. In the
// loud rows 32767 x 1.9921875 / 32768 is about 1.99, outside the domain of arcsine, and without
// the clamp the phase would be NaN.
const RestartPhaseCase kRestartPhaseCases[] = {
    {"sounding note: arcsine(16384 x 0.5 / 32768)", 1, 0.5f, 16384.0f, 0x3E815F4E},  // 0.25268024
    {"negative level", 1, 0.5f, -16384.0f, 0xBE815F4E},
    {"gain below 0.01", 1, 0.005f, 16384.0f, 0x00000000},
    {"gain 0.01f lies just below the double 0.01", 1, 0.01f, 16384.0f, 0x00000000},
    {"the next float above 0.01f passes", 1, 0.0100000007f, 16384.0f, 0x3BA3D738},  // asin(0x1.47ae16p-8)
    // 0x1.000008p-10 x 9/128 x 2^-15 = 0x1.200009p-29 lies halfway between two
    // floats and is the double nearest its arcsine: rounded to even, down,
    // where the exact arcsine rounded straight to float would give 0x31100005.
    {"float tie: the nearest double rounds to even", 1, 0.0703125f, 0x1.000008p-10f, 0x31100004},
    {"inactive oscillator", 0, 0.5f, 16384.0f, 0x00000000},
    {"loud note: argument above 1 is clamped to pi/2", 1, 1.9921875f, 32767.0f, 0x3FC90FDB},
    {"loud note: argument below -1 is clamped to -pi/2", 1, 1.9921875f, -32767.0f, 0xBFC90FDB},
};

TEST(Trigger, NewPhaseFollowsTheSoundingLevel) {
  for (const RestartPhaseCase& c : kRestartPhaseCases) {
    ModuleMachine machine;
    VoiceState& v = machine.Voice();
    v.active[0] = c.active;
    // These belong to the old note. Apply has to read them before it stores the new gain, or the
    // phase would follow the new volume instead of the sounding one.
    v.amplitude[0] = c.amplitude;
    v.lastOutput[0] = c.lastOutput;
    // 3 is no row's expected result, so a row that expects phase 0 shows that the start wrote the
    // field.
    v.phase[0] = 3.0f;
    machine.Apply(DefaultsBlock(128));
    EXPECT_EQ(Bits(v.phase[0]), c.phaseBits) << c.what << ": phase " << v.phase[0];
  }
}

TEST(Trigger, StartsEveryOscillatorWithTheValuesOfTheSameBlock) {
  ModuleMachine machine;
  machine.Apply(DefaultsBlock(0));
  ParameterBlock block = EmptyBlock();
  WriteParameter(block, GroupIndex(1, GroupField::StartFrequency), 1234);
  WriteParameter(block, GroupIndex(3, GroupField::Amplitude), 254);
  WriteParameter(block, kTriggerIndex, 128);
  machine.Apply(block);
  const VoiceState& v = machine.Voice();
  EXPECT_EQ(v.frequency[0], 1234.0f);
  EXPECT_EQ(v.active[0], 1);
  // Oscillator 2 keeps its default amplitude and is not switched on, yet the loop below expects
  // its sweep, fade and frequency to be set like those of the other two.
  EXPECT_EQ(v.active[1], 0);
  EXPECT_EQ(v.active[2], 1);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(testing::Message() << "oscillator " << k + 1);
    EXPECT_EQ(Bits(v.sweepRate[k]), Bits(v.sweepStart[k]));
    EXPECT_EQ(Bits(v.fadePosition[k]), Bits(v.fadeStart[k]));
    EXPECT_EQ(Bits(v.frequency[k]), Bits(v.startFrequency[k]));
    const float step = static_cast<float>((static_cast<double>(v.fadeEnd[k]) - static_cast<double>(v.fadeStart[k])) /
                                          static_cast<double>(v.fadeLength[k]));
    EXPECT_EQ(Bits(v.fadeStep[k]), Bits(step));
  }
  EXPECT_EQ(Bits(v.fadeStep[1]), 0x381B32B7u) << "oscillator 2 defaults: (fadeEnd - fadeStart) / 15220.094 = 3.7002112e-05";
}

TEST(Trigger, ApplyNeverClearsTheBlockSoALeftTriggerStartsAgain) {
  ModuleMachine machine;
  machine.Apply(DefaultsBlock(128));
  float buffer[1000];
  ASSERT_TRUE(machine.Render(buffer, 1000));
  // Unless the fade has moved by now, the check after the second application would prove nothing.
  ASSERT_NE(Bits(machine.Voice().fadePosition[0]), Bits(machine.Voice().fadeStart[0]));
  EXPECT_EQ(machine.Host().ReadParameter(static_cast<int>(kTriggerIndex)), 128u);
  // This goes through the host because ModuleMachine::Apply would first copy a block over the one
  // whose contents matter here.
  machine.Host().ApplyParameters();  // the same block, still holding its Trigger
  EXPECT_EQ(Bits(machine.Voice().fadePosition[0]), Bits(machine.Voice().fadeStart[0]));
  EXPECT_EQ(machine.Voice().frequency[0], 356.0f);
  const ParameterBlock expected = DefaultsBlock(128);
  EXPECT_EQ(std::memcmp(machine.Host().Block(), expected.bytes, sizeof expected.bytes), 0);
}

TEST(Trigger, SilentRestartOfAnActiveOscillatorKeepsItActive) {
  ModuleMachine machine;
  ParameterBlock block = DefaultsBlock(128);
  WriteParameter(block, GroupIndex(2, GroupField::Amplitude), 254);
  machine.Apply(block);
  float buffer[500];
  ASSERT_TRUE(machine.Render(buffer, 500));
  ParameterBlock silence = EmptyBlock();
  WriteParameter(silence, GroupIndex(2, GroupField::Amplitude), 0);
  WriteParameter(silence, kTriggerIndex, 128);
  machine.Apply(silence);
  const VoiceState& v = machine.Voice();
  EXPECT_EQ(v.amplitude[1], 0.0f);
  EXPECT_EQ(v.peakAmplitude[1], 0.0f);
  EXPECT_EQ(Bits(v.fadePosition[1]), Bits(v.fadeStart[1]));
  // Gain 0 does not switch off an oscillator that was already active; the start leaves the flag as
  // it was.
  EXPECT_EQ(v.active[1], 1);
}

TEST(Trigger, BeforeAnyFadeLengthTheStepIsInfiniteAndTheFadeEndsAtOnce) {
  ModuleMachine machine;
  ParameterBlock block = EmptyBlock();
  WriteParameter(block, kTriggerIndex, 128);
  machine.Apply(block);
  const VoiceState& v = machine.Voice();
  // fadeLength is still 0 after Setup, and the fix-up has moved the end to 0.001 by the time the
  // note starts, so the step is 0.001 / 0 = infinity. A start that ran before the fix-up would
  // compute 0 / 0, a NaN.
  EXPECT_EQ(v.fadeStep[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(v.active[0], 1);
  float buffer[4] = {5, 5, 5, 5};
  // One infinite step carries the fade position past its end, so the note lasts a single sample.
  // The call still returns true although the note ends within it, and the rest of the buffer is
  // overwritten with zeros.
  EXPECT_TRUE(machine.Render(buffer, 4));
  EXPECT_EQ(v.active[0], 0);
  EXPECT_EQ(v.amplitude[0], 0.0f);
  EXPECT_EQ(buffer[0], 0.0f) << "phase 0";
  for (int n = 1; n < 4; ++n) EXPECT_EQ(Bits(buffer[n]), 0u);
  EXPECT_EQ(v.playing, 0);
}

}  // namespace
}  // namespace tobrin::engine_test
