// At 44100 Hz the plugin is the machine: its output is the engine's own
// render bit for bit, whatever the block size, with notes and control
// changes at their exact frames.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/lv2/plugin_host.h"
#include "tests/lv2/reference_render.h"

namespace tobrin::lv2_test {
namespace {

constexpr double kMachineRate = 44100.0;
constexpr uint32_t kBlockSizes[] = {1, 17, 256, 1000};

// Index of the first sample where the two differ, or -1.
int64_t FirstDifference(const std::vector<float>& actual, const std::vector<float>& expected) {
  if (actual.size() != expected.size()) return 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0) return static_cast<int64_t>(i);
  }
  return -1;
}

// All three oscillators sounding, oscillator 3 as FM into oscillator 2.
std::vector<ControlAt> FullVoice() {
  return {{0, ControlOf("Amp1", 2), 200.0f}, {0, ControlOf("F2wave", 2), 1.0f},  {0, ControlOf("Amp1", 3), 120.0f},
          {0, ControlOf("F3mode", 3), 2.0f}, {0, ControlOf("AmpLen1", 3), 70.0f}, {0, ControlOf("F1wave", 1), 0.0f}};
}

std::array<int32_t, lv2::kControlCount> ControlsWith(const std::vector<ControlAt>& settings) {
  auto values = DefaultControls();
  for (const ControlAt& setting : settings) values[setting.control] = static_cast<int32_t>(setting.value);
  return values;
}

class BitExactAtMachineRate : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BitExactAtMachineRate, NotesWithVelocitiesAndHaltsMatchTheEngine) {
  const std::vector<MidiAt> events = {NoteOn(0, 64),          NoteOn(300, 127),      NoteOn(5001, 1),
                                      NoteOff(6000),          NoteOn(20000, 100, 60), NoteOn(20000, 30, 61),
                                      Controller(30000, 120), NoteOn(30517, 64),     Controller(41000, 123),
                                      NoteOn(45000, 90)};
  const std::vector<ControlAt> settings = FullVoice();
  PluginRunner runner(kMachineRate);
  ASSERT_TRUE(runner.Valid());
  for (const ControlAt& setting : settings) runner.Controls()[setting.control] = setting.value;
  const auto output = runner.Run(90000, GetParam(), events);
  const auto expected = ReferenceRender(90000, ControlsWith(settings), events);
  EXPECT_EQ(FirstDifference(output, expected), -1);
  EXPECT_EQ(runner.Latency(), 0.0f);
}

TEST_P(BitExactAtMachineRate, ANoteOnAtFrameNStartsAtSampleN) {
  for (const int64_t noteFrame : {0, 1, 255, 256, 999, 1777}) {
    SCOPED_TRACE("note at frame " + std::to_string(noteFrame));
    PluginRunner runner(kMachineRate);
    ASSERT_TRUE(runner.Valid());
    const auto output = runner.Run(noteFrame + 4000, GetParam(), {NoteOn(noteFrame, 64)});
    const auto note = ReferenceRender(4000, DefaultControls(), {NoteOn(0, 64)});
    for (int64_t i = 0; i < noteFrame; ++i) ASSERT_EQ(output[static_cast<std::size_t>(i)], 0.0f) << "sample " << i;
    const std::vector<float> tail(output.begin() + noteFrame, output.end());
    EXPECT_EQ(FirstDifference(tail, note), -1);
  }
}

TEST_P(BitExactAtMachineRate, AControlChangeReachesTheSoundFromItsFrameOn) {
  // F1wave acts at once on a sounding note; F1 and a note in the same frame:
  // the note starts with the new frequency.
  const std::vector<MidiAt> events = {NoteOn(0, 64), NoteOn(9000, 64)};
  const std::vector<ControlAt> changes = {{2345, ControlOf("F1wave", 1), 3.0f},
                                          {6000, ControlOf("F1wave", 1), 0.0f},
                                          {9000, ControlOf("F1", 1), 1200.0f}};
  PluginRunner runner(kMachineRate);
  ASSERT_TRUE(runner.Valid());
  const auto output = runner.Run(20000, GetParam(), events, changes);
  const auto expected = ReferenceRender(20000, DefaultControls(), events, changes);
  EXPECT_EQ(FirstDifference(output, expected), -1);
  // Without the changes the sound differs exactly from the first change on.
  const auto unchanged = ReferenceRender(20000, DefaultControls(), events);
  EXPECT_EQ(FirstDifference(output, unchanged), 2345);
}

TEST_P(BitExactAtMachineRate, OnlyChangedControlsAreWrittenToTheMachine) {
  // A fade start above the fade end moves the end point up; moving the start
  // back down leaves the moved end point, unless AmpWEnd1 is written again.
  // So writing an unchanged control would be heard.
  const std::size_t fadeStart = ControlOf("AmpWSt1", 1);
  const std::size_t fadeEnd = ControlOf("AmpWEnd1", 1);
  const std::vector<MidiAt> events = {NoteOn(0, 64), NoteOn(3000, 64)};
  const std::vector<ControlAt> changes = {{0, fadeStart, 200.0f}, {3000, fadeStart, 10.0f}};
  PluginRunner runner(kMachineRate);
  ASSERT_TRUE(runner.Valid());
  const auto output = runner.Run(20000, GetParam(), events, changes);
  EXPECT_EQ(FirstDifference(output, ReferenceRender(20000, DefaultControls(), events, changes)), -1);
  const std::vector<ControlAt> rewritten = {{0, fadeStart, 200.0f}, {3000, fadeStart, 10.0f}, {3000, fadeEnd, 100.0f}};
  EXPECT_NE(FirstDifference(output, ReferenceRender(20000, DefaultControls(), events, rewritten)), -1);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, BitExactAtMachineRate, ::testing::ValuesIn(kBlockSizes));

TEST(PluginLifecycle, ReactivationStartsAgainFromSetup) {
  PluginRunner runner(kMachineRate);
  ASSERT_TRUE(runner.Valid());
  runner.Controls()[ControlOf("F1", 1)] = 500.0f;
  runner.Run(3000, 256, {NoteOn(10, 64)});
  lilv_instance_deactivate(runner.Instance());
  lilv_instance_activate(runner.Instance());
  // A new run after activation: silence until the next note, and that note
  // sounds like one on a fresh machine holding the same control values.
  auto controls = DefaultControls();
  controls[ControlOf("F1", 1)] = 500;
  const auto output = runner.Run(4000, 17, {NoteOn(3100, 64)});
  const auto expected = ReferenceRender(4000, controls, {NoteOn(100, 64)});
  // The runner keeps counting frames, so the note lies at 100 of this run.
  EXPECT_EQ(FirstDifference(output, expected), -1);
}

TEST(PluginLifecycle, OutOfRangeAndFractionalControlValuesAreLimited) {
  PluginRunner runner(kMachineRate);
  ASSERT_TRUE(runner.Valid());
  runner.Controls()[ControlOf("F1", 1)] = 99999.0f;       // above 16000
  runner.Controls()[ControlOf("AmpLen1", 1)] = 20.4f;     // rounds to 20
  runner.Controls()[ControlOf("F1wave", 1)] = -3.0f;      // below 0
  const auto output = runner.Run(3000, 100, {NoteOn(0, 64)});
  auto controls = DefaultControls();
  controls[ControlOf("F1", 1)] = 16000;
  controls[ControlOf("AmpLen1", 1)] = 20;
  controls[ControlOf("F1wave", 1)] = 0;
  EXPECT_EQ(FirstDifference(output, ReferenceRender(3000, controls, {NoteOn(0, 64)})), -1);
}

}  // namespace
}  // namespace tobrin::lv2_test
