// The kit instrument at host rates other than 44100 Hz: the pads keep their
// pitch and lengths, notes start after exactly the reported latency, the
// silence shortcut leaves every output bit-identical to running without
// it and then calls no resampler, and run() allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/lv2/kit_host.h"
#include "tests/lv2/resampler_call_counter.h"
#include "tests/lv2/signal_measures.h"

namespace tobrin::lv2_test {
namespace {

constexpr double kMachineRate = 44100.0;
constexpr float kFullScale = 32768.0f;

// A 1000 Hz tone with the flattest sweep and a long fade (C1), the default
// kick (D1), a loud sawtooth (E1) and a choke pair (Bb1, Gb1).
constexpr char kRateKit[] =
    "tobrin-kit 1\n"
    "pad tone   C1  F1=1000 F1Sweep=1 F1SweepMul=65535 AmpLen1:1=127\n"
    "pad kick   D1  pan 0.5\n"
    "pad saw    E1  Amp1:1=0 Amp1:2=254 F2wave=1 AmpLen1:2=20 level -6\n"
    "pad open   Bb1 F1=800 AmpLen1:1=40 choke hats\n"
    "pad closed Gb1 F1=1200 AmpLen1:1=20 choke hats\n";
constexpr char kOtherKit[] = "tobrin-kit 1\npad z C1 F1=300 AmpLen1:1=24\npad y D1 F1=90 pan -1\n";

constexpr uint8_t kTone = 36, kKick = 38, kSaw = 40, kClosed = 42, kOpen = 46;

class KitAtOtherRates : public ::testing::TestWithParam<double> {};

TEST_P(KitAtOtherRates, PadsKeepTheirPitchAndLength) {
  const double rate = GetParam();
  KitFiles files;
  const std::string kit = files.Write("rate.kit", kRateKit);
  KitRunner reference;
  ASSERT_TRUE(reference.Valid());
  Load(reference, kit);
  const auto seconds = [](double s, double r) { return static_cast<int64_t>(s * r); };
  const KitAudio expected = reference.Run(seconds(1.5, kMachineRate), 256, {NoteOn(0, 64, kTone), NoteOn(0, 64, kKick)});
  const double expectedHz = MeasureFrequency(expected.pads[0], kMachineRate, 0.1, 0.9);
  ASSERT_NEAR(expectedHz, 1000.0, 5.0);
  constexpr float kThreshold = 1.0f / kFullScale;  // one step of the 16-bit scale
  const double expectedLength = SoundingSeconds(expected.pads[1], kMachineRate, kThreshold);
  ASSERT_GT(expectedLength, 0.9);

  for (const uint32_t blockSize : {1u, 256u, 1000u}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    KitRunner runner(rate);
    ASSERT_TRUE(runner.Valid());
    Load(runner, kit);
    const KitAudio audio = runner.Run(seconds(1.5, rate), blockSize, {NoteOn(0, 64, kTone), NoteOn(0, 64, kKick)});
    EXPECT_EQ(runner.AllocationsInRun(), 0u);
    const double latency = runner.Latency() / rate;
    EXPECT_NEAR(MeasureFrequency(audio.pads[0], rate, 0.1 + latency, 0.9 + latency) / expectedHz, 1.0, 0.005);
    EXPECT_NEAR(MeasureFrequency(audio.left, rate, 0.1 + latency, 0.9 + latency) / expectedHz, 1.0, 0.005)
        << "the tone is centred, the kick on the right's side";
    EXPECT_NEAR((SoundingSeconds(audio.pads[1], rate, kThreshold) - latency) / expectedLength, 1.0, 0.01);
  }
}

TEST_P(KitAtOtherRates, ANoteStartsAfterExactlyTheReportedLatency) {
  const double rate = GetParam();
  KitFiles files;
  const std::string kit = files.Write("rate.kit", kRateKit);
  for (const int64_t noteFrame : {0, 17, 4321}) {
    SCOPED_TRACE("note at frame " + std::to_string(noteFrame));
    KitRunner runner(rate);
    ASSERT_TRUE(runner.Valid());
    Load(runner, kit);
    const KitAudio audio = runner.Run(noteFrame + 2000, 17, {NoteOn(noteFrame, 127, kSaw)});
    const double latency = runner.Latency();
    EXPECT_GT(latency, 0.0f);
    EXPECT_LT(latency, 0.003 * rate);  // below 3 ms
    PluginRunner single(rate);  // the same converter, the same delay
    ASSERT_TRUE(single.Valid());
    single.Run(64, 64);
    EXPECT_EQ(latency, single.Latency());
    // The sawtooth starts with a jump, which the resampler's symmetric
    // filter passes at half height at the moment it happens; a note starts
    // on a pad sample, so the tolerance is one pad sample in host frames.
    for (const auto* output : {&audio.pads[2], &audio.left}) {
      float peak = 0.0f;
      for (const float sample : *output) peak = std::max(peak, std::fabs(sample));
      ASSERT_GT(peak, 10000.0f / kFullScale);
      std::size_t onset = 0;
      while (onset < output->size() && std::fabs((*output)[onset]) < 0.5f * peak) ++onset;
      EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(noteFrame) + latency, rate / kMachineRate + 0.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, KitAtOtherRates, ::testing::Values(48000.0, 96000.0, 22050.0),
                         [](const auto& rateInfo) { return std::to_string(static_cast<int>(rateInfo.param)); });

TEST(KitLatency, IsZeroAtTheMachinesRate) {
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  runner.Run(64, 64);
  EXPECT_EQ(runner.Latency(), 0.0f);
}

// Every output of two runs, bit for bit (the same values, the same signs of zero).
void ExpectSameOutputs(const KitAudio& actual, const KitAudio& expected) {
  const auto same = [](const std::vector<float>& a, const std::vector<float>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0) << what << " frame " << i << ": " << a[i] << " against " << b[i];
  };
  same(actual.left, expected.left, "left");
  same(actual.right, expected.right, "right");
  for (std::size_t p = 0; p < lv2::kKitPads; ++p) same(actual.pads[p], expected.pads[p], "pad " + std::to_string(p + 1));
}

// Notes with silences of several lengths between them, a choke, halts in a
// silence and during notes, a kit swap while a note sounds, then level and
// pan ports moved and notes on the swapped kit, the last right at the end
// of a long silence.
struct Session {
  KitAudio first, second;
};

Session PlaySession(KitRunner& runner, double rate, uint32_t blockSize, const std::string& kit, const std::string& other) {
  auto at = [rate](double seconds) { return static_cast<int64_t>(seconds * rate); };
  Session session;
  session.first = runner.Run(at(6.0), blockSize,
                             {NoteOn(at(0.1) + 3, 64, kKick), NoteOn(at(0.1) + 3, 90, kOpen), NoteOn(at(0.3) + 5, 90, kClosed),
                              NoteOn(at(1.7) + 11, 100, kTone), Controller(at(3.0), 120), NoteOn(at(3.4) + 1, 127, kSaw),
                              Controller(at(3.45) + 5, 123), NoteOn(at(3.9) + 2, 64, kKick), NoteOn(at(5.2) + 7, 64, kTone)},
                             {{0, kit}, {at(4.0) + 9, other}});
  runner.Levels()[0] = -12.0f;
  runner.Pans()[1] = 0.25f;
  session.second = runner.Run(at(3.0), blockSize, {NoteOn(at(0.2) + 4, 64, kKick), NoteOn(at(2.5) + 13, 64, kTone)});
  return session;
}

class KitSilenceShortcut : public ::testing::TestWithParam<double> {};

TEST_P(KitSilenceShortcut, LeavesEveryOutputBitIdentical) {
  const double rate = GetParam();
  KitFiles files;
  const std::string kit = files.Write("rate.kit", kRateKit), other = files.Write("other.kit", kOtherKit);
  for (const uint32_t blockSize : {1000u, 256u, 17u}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    KitRunner shortcut(rate);
    KitRunner full(rate, true);
    ASSERT_TRUE(shortcut.Valid() && full.Valid());
    const Session withShortcut = PlaySession(shortcut, rate, blockSize, kit, other);
    EXPECT_EQ(shortcut.AllocationsInRun(), 0u);
    const Session without = PlaySession(full, rate, blockSize, kit, other);
    ExpectSameOutputs(withShortcut.first, without.first);
    ExpectSameOutputs(withShortcut.second, without.second);
    // The stereo variant, whose converter wants the mix alone, with the shortcut.
    KitRunner stereo(rate, false, lv2::kStereoKitVariant);
    ASSERT_TRUE(stereo.Valid());
    Session mixOnly = PlaySession(stereo, rate, blockSize, kit, other);
    EXPECT_EQ(stereo.AllocationsInRun(), 0u);
    mixOnly.first.pads = without.first.pads;
    mixOnly.second.pads = without.second.pads;
    ExpectSameOutputs(mixOnly.first, without.first);
    ExpectSameOutputs(mixOnly.second, without.second);
    std::size_t loud = 0;
    for (const auto* part : {&without.first, &without.second})
      for (const float sample : part->left) loud += std::fabs(sample) > 0.01f ? 1 : 0;
    EXPECT_GT(loud, static_cast<std::size_t>(rate));  // the notes did sound
    EXPECT_TRUE(shortcut.Log().empty()) << shortcut.Log().front();
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, KitSilenceShortcut, ::testing::Values(44100.0, 48000.0, 96000.0, 88200.0, 22050.0, 47999.0),
                         [](const auto& rateInfo) { return std::to_string(static_cast<int>(rateInfo.param)); });

TEST(KitSilenceShortcutEngages, ADrainedSilenceCallsNoResamplerAndANoteResumesIt) {
  KitFiles files;
  const std::string kit = files.Write("rate.kit", kRateKit);
  for (const double rate : {48000.0, 96000.0}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    KitRunner shortcut(rate);
    KitRunner full(rate, true);
    ASSERT_TRUE(shortcut.Valid() && full.Valid());
    Load(shortcut, kit);
    Load(full, kit);
    const auto second = static_cast<int64_t>(rate);
    // Notes on four pads, then silence past their ends and the resampler's tail.
    const std::vector<MidiAt> notes = {NoteOn(0, 64, kKick), NoteOn(5, 64, kSaw), NoteOn(9, 64, kOpen), NoteOn(20, 64, kClosed)};
    shortcut.Run(2 * second, 256, notes);
    full.Run(2 * second, 256, notes);

    StartCountingResamplerCalls();
    shortcut.Run(second, 256);
    EXPECT_EQ(ResamplerCalls(), 0u);
    StartCountingResamplerCalls();
    full.Run(second, 256);
    EXPECT_GT(ResamplerCalls(), 0u);

    StartCountingResamplerCalls();
    const std::vector<MidiAt> note = {NoteOn(100, 64, kKick)};
    ExpectSameOutputs(shortcut.Run(second, 256, note), full.Run(second, 256, note));
    EXPECT_GT(ResamplerCalls(), 0u);
    EXPECT_EQ(shortcut.AllocationsInRun(), 0u);
  }
}

// Each channel of the converter that holds and receives only zeros skips its
// filtering: whichever pads sound, every output stays bit-identical to
// converting all of them, at every rate and however the runs are cut.
struct PadSilenceCase {
  double rate;
  uint32_t blockSize;
  std::vector<uint8_t> struck;  // the notes played, each twice
};

TEST(KitSilentChannels, WhicheverPadsSoundEveryOutputIsBitIdentical) {
  const std::vector<PadSilenceCase> cases = {
      {48000.0, 256, {}},           {48000.0, 256, {kKick}},       {48000.0, 17, {kTone, kSaw}},
      {48000.0, 1000, {kOpen, kClosed, kKick}}, {96000.0, 64, {kSaw}}, {88200.0, 256, {kTone, kKick, kSaw, kOpen, kClosed}},
      {22050.0, 100, {kClosed}},    {192000.0, 333, {kKick, kTone}}, {47999.0, 256, {kKick}},
  };
  KitFiles files;
  const std::string kit = files.Write("rate.kit", kRateKit);
  for (const PadSilenceCase& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + ", block " + std::to_string(c.blockSize) + ", " +
                 std::to_string(c.struck.size()) + " pads");
    KitRunner shortcut(c.rate);
    KitRunner full(c.rate, true);
    ASSERT_TRUE(shortcut.Valid() && full.Valid());
    Load(shortcut, kit);
    Load(full, kit);
    const auto second = static_cast<int64_t>(c.rate);
    std::vector<MidiAt> notes;
    for (std::size_t i = 0; i < c.struck.size(); ++i) {
      notes.push_back(NoteOn(static_cast<int64_t>(7 + 131 * i), 90, c.struck[i]));
      notes.push_back(NoteOn(second / 2 + static_cast<int64_t>(3 * i), 70, c.struck[i]));
    }
    ExpectSameOutputs(shortcut.Run(2 * second, c.blockSize, notes), full.Run(2 * second, c.blockSize, notes));
    EXPECT_EQ(shortcut.AllocationsInRun(), 0u);
  }
}

// Unconnected outputs are not converted, and the connected ones stay
// bit-identical; a pad output connected again after its pad was silent
// plays as though it had been connected all along.
TEST(KitSilentChannels, UnconnectedOutputsLeaveTheOthersBitIdentical) {
  KitFiles files;
  const std::string kit = files.Write("rate.kit", kRateKit);
  for (const double rate : {48000.0, 96000.0, 47999.0}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    KitRunner partial(rate);
    KitRunner full(rate, true);
    ASSERT_TRUE(partial.Valid() && full.Valid());
    Load(partial, kit);
    Load(full, kit);
    const auto second = static_cast<int64_t>(rate);
    // Pad 2 (the kick) and the right channel unconnected while the saw and
    // the kick sound.
    partial.ConnectOutputs(~((1u << 1) | (1u << (2 + 1))));
    const std::vector<MidiAt> notes = {NoteOn(5, 90, kSaw), NoteOn(40, 90, kKick)};
    KitAudio got = partial.Run(3 * second, 256, notes);
    KitAudio expected = full.Run(3 * second, 256, notes);
    EXPECT_EQ(got.right, std::vector<float>(got.right.size(), -12345.0f));
    EXPECT_EQ(got.pads[1], std::vector<float>(got.pads[1].size(), -12345.0f));
    got.right = expected.right;
    got.pads[1] = expected.pads[1];
    ExpectSameOutputs(got, expected);
    // Everything connected again, long after the kick ended: a new kick.
    partial.ConnectOutputs(~uint32_t{0});
    const std::vector<MidiAt> again = {NoteOn(100, 64, kKick), NoteOn(2000, 64, kTone)};
    ExpectSameOutputs(partial.Run(second, 256, again), full.Run(second, 256, again));
    EXPECT_EQ(partial.AllocationsInRun(), 0u);
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
