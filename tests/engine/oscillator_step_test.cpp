// The oscillator step, observed through Render on one table oscillator whose
// fields are set directly and whose gain the fade holds fixed. Expected
// values are worked out here from the lookup and advance formulas, with the
// table entries of the literal bank.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

constexpr double kEntriesPerRadian = 325.9493234096415;
// The literal is rounded to float before it widens to double, so the expected phases use the
// float's exact value; a plain double literal could change their last bit.
constexpr double kPhasePerHertz = static_cast<double>(0.00014247587f);

const int16_t* Sine() { return reference::ReferenceBank(); }

// An instance whose only sounding oscillator is oscillator k (table mode),
// at `phase` and `frequency`, with a sweep of `rate` and no curve, and a
// fixed gain.
ModuleMachine& SingleOscillator(ModuleMachine& machine, int k, float phase, float frequency, float rate, float gain) {
  // `k` counts from 0. Frequency and sweep go straight into the running fields, so no trigger is
  // needed, and the wave selection stays as Setup or an earlier Apply left it. lastOutput is not
  // set here: a test that needs a level in it writes it after this call.
  VoiceState& v = machine.Voice();
  v.playing = 1;
  v.active[k] = 1;
  v.phase[k] = phase;
  v.frequency[k] = frequency;
  v.sweepRate[k] = rate;
  v.sweepCurve[k] = 0.0f;
  HoldGain(v, k, gain);
  return machine;
}

struct LookupCase {
  const char* what;
  float phase;
  int64_t floorOfPosition;   // floor(p), p = phase x 325.949...
  // The position is rounded to float before the floor of the double position is taken off. At
  // phase 100, p is 32594.93234; floats are 1/512 apart there, so it becomes 32594.931640625 and
  // the fraction 0.931640625.
  double fraction;           // float(p) - floor(p)
  double fractionTolerance;  // 0 = exact
};

// For phase 60000, p is 19556959.40 and floats are 2 apart, so it rounds to 19556960 and the
// fraction is 1. For phase 110000, p is 35854425.58 and floats are 4 apart, so it rounds to
// 35854424 and the fraction is -1.
const LookupCase kLookupCases[] = {
    {"phase 0 reads entry 0", 0.0f, 0, 0.0, 0.0},
    {"phase -0.001 reads between entry 2047 and entry 0", -0.001f, -1, 0.674, 0.001},
    {"phase 100: the fraction comes from the float position", 100.0f, 32594, 0.931640625, 0.0},
    {"phase 1 reads inside the first quarter", 1.0f, 325, 0.949, 0.001},
    // Beyond 2^24 the float position moves in steps of 2 and more, so the
    // fraction can leave 0..1 and the interpolation reaches past the two
    // entries; nothing corrects that.
    {"phase 60000: float position carried onto the next integer", 60000.0f, 19556959, 1.0, 0.0},
    {"phase 110000: float position below the floor", 110000.0f, 35854425, -1.0, 0.0},
    {"phase 110000.015625: float position two above the floor", 110000.015625f, 35854430, 2.0, 0.0},
};

TEST(OscillatorStep, TableLookup) {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE(c.what);
    const double p = static_cast<double>(c.phase) * kEntriesPerRadian;
    ASSERT_EQ(static_cast<int64_t>(std::floor(p)), c.floorOfPosition);
    const double f = static_cast<double>(static_cast<float>(p)) - std::floor(p);
    if (c.fractionTolerance == 0.0)
      ASSERT_EQ(f, c.fraction);
    else
      ASSERT_NEAR(f, c.fraction, c.fractionTolerance);

    // The mask wraps negative positions too: -1 & 2047 is 2047, and the neighbour (2047 + 1) %
    // 2048 is entry 0.
    const std::size_t i = static_cast<std::size_t>(c.floorOfPosition & 2047);
    const double a = Sine()[i];
    const double b = Sine()[(i + 1) % 2048];
    const float gain = 1.5f;
    // The arithmetic stays in double and rounds to float once, after the gain; rounding the
    // interpolated value first could change the last bit.
    const float expected = static_cast<float>((a + f * (b - a)) * static_cast<double>(gain));

    ModuleMachine machine;
    SingleOscillator(machine, 0, c.phase, 0.0f, 0.0f, gain);
    float out = -1.0f;
    ASSERT_TRUE(machine.Render(&out, 1));
    EXPECT_EQ(Bits(out), Bits(expected)) << out << " expected " << expected;
  }
}

TEST(OscillatorStep, OneStepAt700HertzAdvancesAbout32AndAHalfEntries) {
  ModuleMachine machine;
  SingleOscillator(machine, 2, 0.0f, 700.0f, -0.25f, 1.0f);
  machine.Voice().sweepCurve[2] = static_cast<float>(1.0 / 5120.0);
  float out[2];
  ASSERT_TRUE(machine.Render(out, 1));
  const VoiceState& v = machine.Voice();
  // The sample is read before the phase advances, and the advance uses the frequency from before
  // the sweep: 700 x 0.00014247587 = 0.09973. The sweep then takes 0.25 off the frequency, and the
  // curve scales the rate by 1 + 1/5120.
  const float phase = static_cast<float>(700.0 * kPhasePerHertz);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(Bits(v.phase[2]), Bits(phase));
  EXPECT_NEAR(v.phase[2], 0.09973, 0.00001);
  EXPECT_NEAR(static_cast<double>(v.phase[2]) * kEntriesPerRadian, 32.5, 0.01);
  EXPECT_EQ(v.frequency[2], 699.75f);
  EXPECT_EQ(Bits(v.sweepRate[2]), Bits(static_cast<float>((static_cast<double>(static_cast<float>(1.0 / 5120.0)) + 1.0) * -0.25)));
  EXPECT_EQ(v.lastOutput[2], 0.0f);

  // The second sample reads at the advanced phase.
  ASSERT_TRUE(machine.Render(out + 1, 1));
  const double p = static_cast<double>(phase) * kEntriesPerRadian;
  const double f = static_cast<double>(static_cast<float>(p)) - std::floor(p);
  const float expected = static_cast<float>(Sine()[32] + f * (Sine()[33] - Sine()[32]));
  EXPECT_EQ(Bits(out[1]), Bits(expected));
  EXPECT_EQ(Bits(v.lastOutput[2]), Bits(expected));
}

TEST(OscillatorStep, HeldLevelDecaysAndEndsOnItsFirstResultBelowATenth) {
  ModuleMachine machine;
  // Frequency 0 and a falling sweep: every step is a held step after the
  // first, and the held level is the one in lastOutput.
  SingleOscillator(machine, 0, 2.0f, 0.0f, -1.0f, 1.0f);
  machine.Voice().lastOutput[0] = 1000.0f;
  std::vector<float> out(9000, -1.0f);
  ASSERT_TRUE(machine.Render(out.data(), static_cast<int32_t>(out.size())));

  const double holdDecay = static_cast<double>(machine.Voice().holdDecay);
  float level = 1000.0f;
  int ending = -1;
  for (int n = 0; n < 9000 && ending < 0; ++n) {
    const double r = 1.0 * static_cast<double>(level);
    ASSERT_EQ(Bits(out[static_cast<std::size_t>(n)]), Bits(static_cast<float>(r))) << "held sample " << n + 1;
    // The level is rounded to float after each sample, so the loop has to repeat that rounding;
    // 1000 x holdDecay^n in closed form would drift from the rendered bits.
    level = static_cast<float>(holdDecay * static_cast<double>(level));
    // The sample that falls below 0.1 is still output, here at index 8124; silence begins with the
    // next one.
    if (std::fabs(r) < 0.1) ending = n;
  }
  EXPECT_EQ(ending + 1, 8125) << "the 8125th held sample is the first below 0.1";
  EXPECT_LT(out[8124], 0.1f);
  EXPECT_GE(out[8123], 0.1f);
  for (std::size_t n = 8125; n < out.size(); ++n) ASSERT_EQ(Bits(out[n]), 0u) << n;
  EXPECT_EQ(machine.Voice().active[0], 0);
  EXPECT_EQ(machine.Voice().frequency[0], 0.0f);
  EXPECT_EQ(machine.Voice().phase[0], 2.0f) << "a held oscillator's phase stands still";
  EXPECT_EQ(machine.Voice().playing, 0);
}

TEST(OscillatorStep, FirstHeldSampleKeepsTheInterpolatedLevel) {
  ModuleMachine machine;
  const float gain = 0.75f;
  // 0.5 - 1 falls below 0 in the first step, so the frequency ends at 0 and the oscillator is held
  // from this sample on, after one last phase advance at 0.5 Hz.
  SingleOscillator(machine, 0, 1.0f, 0.5f, -1.0f, gain);
  float out[2];
  ASSERT_TRUE(machine.Render(out, 2));

  const double p = 1.0 * kEntriesPerRadian;
  const double f = static_cast<double>(static_cast<float>(p)) - std::floor(p);
  const double w = Sine()[325] + f * (Sine()[326] - Sine()[325]);
  const double y = w * static_cast<double>(gain);
  // The level is recovered by dividing the scaled sample by the gain and rounding to float. out[0]
  // is then formed from that level, not from y directly.
  const float held = static_cast<float>(y / static_cast<double>(gain));
  const double holdDecay = static_cast<double>(machine.Voice().holdDecay);
  const float afterFirst = static_cast<float>(holdDecay * static_cast<double>(held));
  EXPECT_EQ(Bits(out[0]), Bits(static_cast<float>(static_cast<double>(gain) * static_cast<double>(held))));
  EXPECT_EQ(Bits(out[1]), Bits(static_cast<float>(static_cast<double>(gain) * static_cast<double>(afterFirst))));
  EXPECT_EQ(Bits(machine.Voice().lastOutput[0]), Bits(static_cast<float>(holdDecay * static_cast<double>(afterFirst))));
  EXPECT_EQ(machine.Voice().frequency[0], 0.0f);
  EXPECT_EQ(Bits(machine.Voice().phase[0]), Bits(static_cast<float>(0.5 * kPhasePerHertz + 1.0)));
}

TEST(OscillatorStep, ZeroGainOnTheFirstHeldSampleEndsWithLevelZero) {
  ModuleMachine machine;
  // Recovering the level by division would give 0/0, a NaN for which a below-0.1 comparison is
  // false, so it could not end the oscillator. Level 0 is below 0.1 and ends it on this sample.
  SingleOscillator(machine, 0, 1.0f, 0.5f, -1.0f, 0.0f);
  float out[3] = {-1.0f, -1.0f, -1.0f};
  ASSERT_TRUE(machine.Render(out, 3));
  EXPECT_EQ(Bits(out[0]), 0u);
  EXPECT_EQ(Bits(machine.Voice().lastOutput[0]), 0u) << "0, not 0/0";
  EXPECT_EQ(machine.Voice().active[0], 0);
  EXPECT_EQ(Bits(out[1]), 0u);
  EXPECT_EQ(machine.Voice().playing, 0);
}

TEST(OscillatorStep, Oscillator2ReadsTheTableChosenMeanwhile) {
  ModuleMachine machine;
  machine.Apply(EmptyBlock());
  SingleOscillator(machine, 1, 0.0f, 1000.0f, 0.0f, 1.0f);
  float out;
  ASSERT_TRUE(machine.Render(&out, 1));
  const float phase = machine.Voice().phase[1];

  // The block carries only the wave and no trigger, so phase and frequency carry on across the
  // change of table.
  ParameterBlock block = EmptyBlock();
  WriteParameter(block, kF2WaveIndex, 2);
  machine.Apply(block);
  // Applying a block can rework the fade constants from the fade points, which would undo the
  // fixed gain, so it is set again before rendering.
  HoldGain(machine.Voice(), 1, 1.0f);
  ASSERT_TRUE(machine.Render(&out, 1));

  const int16_t* square = reference::ReferenceBank() + 4096;
  const double p = static_cast<double>(phase) * kEntriesPerRadian;
  const double f = static_cast<double>(static_cast<float>(p)) - std::floor(p);
  // One sample at 1000 Hz moves the position from 0 to about 46.4, so neither index needs
  // wrapping.
  const std::size_t i = static_cast<std::size_t>(std::floor(p));
  EXPECT_EQ(Bits(out), Bits(static_cast<float>(square[i] + f * (square[i + 1] - square[i]))));
}

}  // namespace
}  // namespace tobrin::engine_test
