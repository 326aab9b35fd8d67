// At host rates other than 44100 Hz the resampled machine keeps its pitch
// and its lengths in seconds, and notes start where the reported latency
// says.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/lv2/plugin_host.h"
#include "tests/lv2/reference_render.h"
#include "tests/lv2/signal_measures.h"

namespace tobrin::lv2_test {
namespace {

constexpr double kMachineRate = 44100.0;

class OtherHostRates : public ::testing::TestWithParam<double> {};

TEST_P(OtherHostRates, ASustainedToneKeepsItsPitch) {
  const double rate = GetParam();
  // 1000 Hz with the flattest sweep and a 10 s fade.
  const std::vector<ControlAt> tone = {{0, ControlOf("F1", 1), 1000.0f},
                                       {0, ControlOf("F1Sweep", 1), 1.0f},
                                       {0, ControlOf("F1SweepMul", 1), 65535.0f},
                                       {0, ControlOf("AmpLen1", 1), 127.0f}};
  auto controls = DefaultControls();
  for (const ControlAt& setting : tone) controls[setting.control] = static_cast<int32_t>(setting.value);
  const auto expected = ReferenceRender(static_cast<int64_t>(kMachineRate), controls, {NoteOn(0, 64)});
  const double expectedHz = MeasureFrequency(expected, kMachineRate, 0.1, 0.9);
  ASSERT_NEAR(expectedHz, 1000.0, 5.0);

  for (const uint32_t blockSize : {1u, 17u, 256u, 1000u}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    PluginRunner runner(rate);
    ASSERT_TRUE(runner.Valid());
    for (const ControlAt& setting : tone) runner.Controls()[setting.control] = setting.value;
    const auto output = runner.Run(static_cast<int64_t>(rate), blockSize, {NoteOn(0, 64)});
    const double latency = runner.Latency() / rate;
    const double measured = MeasureFrequency(output, rate, 0.1 + latency, 0.9 + latency);
    EXPECT_NEAR(measured / expectedHz, 1.0, 0.005) << measured << " Hz against " << expectedHz;
  }
}

TEST_P(OtherHostRates, TheDefaultKickKeepsItsLength) {
  const double rate = GetParam();
  constexpr float kThreshold = 1.0f / kFullScale;  // one step of the 16-bit scale
  const auto expected = ReferenceRender(static_cast<int64_t>(1.5 * kMachineRate), DefaultControls(), {NoteOn(0, 64)});
  const double expectedSeconds = SoundingSeconds(expected, kMachineRate, kThreshold);
  ASSERT_GT(expectedSeconds, 0.9);

  PluginRunner runner(rate);
  ASSERT_TRUE(runner.Valid());
  const int64_t noteFrame = 1000;
  const auto output = runner.Run(static_cast<int64_t>(1.5 * rate), 256, {NoteOn(noteFrame, 64)});
  const double start = (static_cast<double>(noteFrame) + runner.Latency()) / rate;
  const double measured = SoundingSeconds(output, rate, kThreshold) - start;
  EXPECT_NEAR(measured / expectedSeconds, 1.0, 0.01) << measured << " s against " << expectedSeconds;
}

TEST_P(OtherHostRates, ANoteStartsAfterExactlyTheReportedLatency) {
  const double rate = GetParam();
  for (const int64_t noteFrame : {0, 17, 4321}) {
    SCOPED_TRACE("note at frame " + std::to_string(noteFrame));
    PluginRunner runner(rate);
    ASSERT_TRUE(runner.Valid());
    // A sawtooth on oscillator 2 alone, so the first sample of the note is loud.
    runner.Controls()[ControlOf("Amp1", 1)] = 0.0f;
    runner.Controls()[ControlOf("Amp1", 2)] = 254.0f;
    runner.Controls()[ControlOf("F2wave", 2)] = 1.0f;
    const auto output = runner.Run(noteFrame + 2000, 17, {NoteOn(noteFrame, 127)});
    const double latency = runner.Latency();
    EXPECT_GT(latency, 0.0f);
    EXPECT_LT(latency, 0.003 * rate);  // below 3 ms
    // The note starts with a jump to the sawtooth's peak; through the
    // resampler's symmetric filter the jump passes half its height at the
    // moment it happens. A note can start only on a machine sample, so the
    // tolerance is one machine sample in host frames.
    float peak = 0.0f;
    for (const float sample : output) peak = std::max(peak, std::fabs(sample));
    ASSERT_GT(peak, 30000.0f / kFullScale);
    std::size_t onset = 0;
    while (onset < output.size() && std::fabs(output[onset]) < 0.5f * peak) ++onset;
    EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(noteFrame) + latency, rate / kMachineRate + 0.5);
  }
}

TEST_P(OtherHostRates, HaltSilencesTheSound) {
  const double rate = GetParam();
  PluginRunner runner(rate);
  ASSERT_TRUE(runner.Valid());
  const auto output = runner.Run(static_cast<int64_t>(0.5 * rate), 256, {NoteOn(0, 64), Controller(5000, 120)});
  const auto haltAt = static_cast<std::size_t>(5000 + runner.Latency() + 64);
  EXPECT_GT(std::fabs(output[4000]) + std::fabs(output[4001]) + std::fabs(output[4002]), 1000.0f / kFullScale);
  for (std::size_t i = haltAt; i < output.size(); ++i) ASSERT_LT(std::fabs(output[i]), 100.0f / kFullScale) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, OtherHostRates, ::testing::Values(48000.0, 96000.0, 22050.0),
                         [](const auto& rateInfo) { return std::to_string(static_cast<int>(rateInfo.param)); });

}  // namespace
}  // namespace tobrin::lv2_test
