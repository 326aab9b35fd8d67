// The silence shortcut: while the machine is stopped and the resampler has
// drained, run() writes zeros without the engine or the resampler, and a
// note, a control change or a halt afterwards comes out exactly as without
// the shortcut, at every rate and block size.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/lv2/plugin_host.h"
#include "tests/lv2/resampler_call_counter.h"

namespace tobrin::lv2_test {
namespace {

// Notes with silences of several lengths between them (the default kick
// lasts about 0.96 s), a control change and a halt in a silence, a halt
// during a note, and a note right at the end of a long silence.
struct Scenario {
  double seconds;
  std::vector<MidiAt> events;
  std::vector<ControlAt> changes;
};

Scenario Sessions(double rate) {
  auto at = [rate](double seconds) { return static_cast<int64_t>(seconds * rate); };
  Scenario scenario;
  scenario.seconds = 9.0;
  scenario.events = {NoteOn(at(0.0) + 3, 64),   NoteOn(at(1.7) + 11, 100), Controller(at(3.0), 120),
                     NoteOn(at(3.4) + 1, 127),  Controller(at(3.6) + 5, 123), NoteOn(at(5.2) + 7, 20),
                     NoteOn(at(8.5) + 13, 64)};
  scenario.changes = {{at(2.9) + 2, ControlOf("F1", 1), 500.0f}, {at(4.5) + 9, ControlOf("Amp1", 2), 200.0f}};
  return scenario;
}

class SilenceShortcut : public ::testing::TestWithParam<double> {};

TEST_P(SilenceShortcut, LeavesTheOutputBitIdentical) {
  const double rate = GetParam();
  const Scenario scenario = Sessions(rate);
  const auto frames = static_cast<int64_t>(scenario.seconds * rate);
  for (const uint32_t blockSize : {1000u, 256u, 17u}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    PluginRunner shortcut(rate);
    PluginRunner full(rate, true);
    ASSERT_TRUE(shortcut.Valid() && full.Valid());
    const auto withShortcut = shortcut.Run(frames, blockSize, scenario.events, scenario.changes);
    const auto without = full.Run(frames, blockSize, scenario.events, scenario.changes);
    ASSERT_EQ(withShortcut.size(), without.size());
    std::size_t loud = 0;
    for (std::size_t i = 0; i < without.size(); ++i) {
      // Bit for bit: the same values, the same signs of zero.
      ASSERT_EQ(std::signbit(withShortcut[i]), std::signbit(without[i])) << "frame " << i;
      ASSERT_EQ(withShortcut[i], without[i]) << "frame " << i;
      if (std::fabs(without[i]) > 0.01f) ++loud;
    }
    EXPECT_GT(loud, static_cast<std::size_t>(rate));  // the notes did sound
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SilenceShortcut, ::testing::Values(44100.0, 48000.0, 96000.0, 88200.0, 22050.0, 32000.0, 47999.0),
                         [](const auto& rateInfo) { return std::to_string(static_cast<int>(rateInfo.param)); });

TEST(SilenceShortcutEngages, ADrainedSilenceCallsNoResamplerAndANoteResumesIt) {
  for (const double rate : {48000.0, 96000.0}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    PluginRunner shortcut(rate);
    PluginRunner full(rate, true);
    ASSERT_TRUE(shortcut.Valid() && full.Valid());
    const auto second = static_cast<int64_t>(rate);
    // A note, then silence past its end and the resampler's tail.
    shortcut.Run(2 * second, 256, {NoteOn(0, 64)});
    full.Run(2 * second, 256, {NoteOn(0, 64)});

    StartCountingResamplerCalls();
    shortcut.Run(second, 256);
    EXPECT_EQ(ResamplerCalls(), 0u);
    StartCountingResamplerCalls();
    full.Run(second, 256);
    EXPECT_GT(ResamplerCalls(), 0u);

    StartCountingResamplerCalls();
    const std::vector<MidiAt> note = {NoteOn(3 * second + 100, 64)};
    EXPECT_EQ(shortcut.Run(second, 256, note), full.Run(second, 256, note));
    EXPECT_GT(ResamplerCalls(), 0u);
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
