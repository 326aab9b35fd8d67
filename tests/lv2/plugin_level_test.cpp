// The output level control: 0 dB leaves the machine's samples bit for bit,
// any other level scales them by 10^(dB/20), and a change moves the gain in
// a ramp of 20 ms instead of a jump.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/lv2/plugin_host.h"
#include "tests/lv2/reference_render.h"

namespace tobrin::lv2_test {
namespace {

constexpr double kMachineRate = 44100.0;

float Gain(float levelDb) { return static_cast<float>(std::pow(10.0, static_cast<double>(levelDb) / 20.0)); }

TEST(OutputLevel, ScalesTheMachinesSamplesAndZeroDecibelsLeavesThem) {
  const std::vector<MidiAt> notes = {NoteOn(10, 127), NoteOn(20000, 64)};
  const auto reference = ReferenceRender(40000, DefaultControls(), notes);
  // Out of range and NaN settle on the range's ends and the default.
  const struct {
    float port;
    float levelDb;
  } cases[] = {{0.0f, 0.0f}, {-6.0f, -6.0f}, {6.0f, 6.0f}, {-60.0f, -60.0f}, {2.5f, 2.5f},
               {12.0f, 6.0f}, {-100.0f, -60.0f}, {std::nanf(""), 0.0f}};
  for (const auto& entry : cases) {
    SCOPED_TRACE("level port " + std::to_string(entry.port));
    PluginRunner runner(kMachineRate);
    ASSERT_TRUE(runner.Valid());
    runner.Level() = entry.port;
    const auto output = runner.Run(40000, 256, notes);
    const float gain = Gain(entry.levelDb);
    for (std::size_t i = 0; i < output.size(); ++i) {
      ASSERT_EQ(output[i], reference[i] * gain) << "frame " << i;
    }
    if (entry.levelDb == 0.0f) {
      EXPECT_EQ(output, reference);
    }
  }
}

TEST(OutputLevel, AChangeRampsOverTwentyMilliseconds) {
  for (const double rate : {44100.0, 96000.0}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const int64_t change = static_cast<int64_t>(0.1 * rate) + 7;
    const auto ramp = static_cast<int64_t>(std::round(0.02 * rate));
    // A sustained sawtooth, so that nearly every sample carries the gain.
    auto tone = [](PluginRunner& runner) {
      runner.Controls()[ControlOf("Amp1", 1)] = 0.0f;
      runner.Controls()[ControlOf("Amp1", 2)] = 254.0f;
      runner.Controls()[ControlOf("F2wave", 2)] = 2.0f;
      runner.Controls()[ControlOf("AmpLen1", 2)] = 127.0f;
    };
    PluginRunner steady(rate), moved(rate);
    ASSERT_TRUE(steady.Valid() && moved.Valid());
    tone(steady);
    tone(moved);
    const auto total = static_cast<int64_t>(0.3 * rate);
    const auto plain = steady.Run(total, 64, {NoteOn(0, 64)});
    auto output = moved.Run(change, 64, {NoteOn(0, 64)});
    moved.Level() = -20.0f;
    const auto rest = moved.Run(total - change, 64);
    output.insert(output.end(), rest.begin(), rest.end());

    const float target = Gain(-20.0f);
    float previous = 1.0f;
    int64_t previousFrame = change - 1;
    for (int64_t i = 0; i < total; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (i < change) {
        ASSERT_EQ(output[at], plain[at]) << "frame " << i;
        continue;
      }
      if (i >= change + ramp) {
        ASSERT_EQ(output[at], plain[at] * target) << "frame " << i;
        continue;
      }
      if (std::fabs(plain[at]) < 0.05f) continue;
      // The gain falls steadily, by at most a ramp's share per frame.
      const float gain = output[at] / plain[at];
      EXPECT_LE(gain, previous + 1e-6f) << "frame " << i;
      const auto frames = static_cast<float>(i - previousFrame);
      EXPECT_LE(previous - gain, frames * 1.01f * (1.0f - target) / static_cast<float>(ramp)) << "frame " << i;
      previous = gain;
      previousFrame = i;
    }
    EXPECT_LT(previous, 1.0f);
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
