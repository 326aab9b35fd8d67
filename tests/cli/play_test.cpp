// `tobrin play`: where triggers land, and what the mix holds.
#include <gtest/gtest.h>

#include <cstdint>

#include "host_rendering.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

// The first sample of `tick` at `tempoThousandths` (BPM × 1000) and
// `ticksPerBeat`: floor(tick × 44100 × 60 / (BPM × ticks per beat)).
int64_t TickSample(int64_t tick, int64_t tempoThousandths, int ticksPerBeat) {
  return tick * 44100 * 60 * 1000 / (tempoThousandths * ticksPerBeat);
}

// A 13-sample noise burst (fade length 2) that starts on its first sample:
// each onset is a run of non-zero samples after silence.
constexpr char kBurstPattern[] =
    "tobrin-pattern 1\n"
    "tempo 997.3           # 379.0 and a bit samples per tick\n"
    "ticks-per-beat 7\n"
    "length 1000\n"
    "loop 2\n"
    "voice burst F1wave=1 AmpWSt1:1=0 AmpWEnd1:1=254 AmpLen1:1=2\n"
    "997 burst 100\n"
    "0   burst x\n"
    "1   burst x\n"
    "3   burst 255\n"
    "500 burst x\n";

TEST(Play, TriggersLandOnTheExactSampleOfTheirTickAfterManyTicks) {
  ScratchFolder folder;
  folder.Write("bursts.pattern", kBurstPattern);
  const ToolRun run = RunTool({"play", folder.File("bursts.pattern"), "-o", folder.File("bursts.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const SoundFileContent file = ReadSoundFile(folder.File("bursts.wav"));

  // Onsets: non-zero samples that follow a zero sample (or the start).
  std::vector<int64_t> onsets;
  for (std::size_t i = 0; i < file.samples.size(); ++i)
    if (file.samples[i] != 0.0f && (i == 0 || file.samples[i - 1] == 0.0f)) onsets.push_back(static_cast<int64_t>(i));

  std::vector<int64_t> expected;
  for (int64_t pass = 0; pass < 2; ++pass)
    for (int64_t tick : {0, 1, 3, 500, 997}) expected.push_back(TickSample(pass * 1000 + tick, 997300, 7));
  EXPECT_EQ(onsets, expected);
  // Ticks of a whole number of samples would have drifted by now.
  EXPECT_NE(expected.back(), int64_t{1997} * (int64_t{2646000000} / (997300 * 7)));
  // The file ends with the last burst: 13 or 14 samples after its onset,
  // at the end of its 256-sample call at most.
  EXPECT_GT(static_cast<int64_t>(file.samples.size()), expected.back() + 12);
  EXPECT_LE(static_cast<int64_t>(file.samples.size()), expected.back() + 256);
}

// Two voices that play the default kick on the same tick add up to exactly
// twice one kick (plain float addition); settings on a later row reach the
// voice's next note.
TEST(Play, VoicesMixByFloatAdditionAndRowsSetParameters) {
  ScratchFolder folder;
  folder.Write("two.pattern",
               "tobrin-pattern 1\n"
               "tempo 120\n"
               "ticks-per-beat 1\n"
               "voice a\n"
               "voice b\n"
               "0 a x\n"
               "0 b x\n"
               "2 a F1=90\n"
               "4 a 128\n");
  const ToolRun run = RunTool({"play", folder.File("two.pattern"), "-o", folder.File("two.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const SoundFileContent file = ReadSoundFile(folder.File("two.wav"));
  const std::vector<float> kick = HostNote({}, 128);
  const std::vector<float> lowKick = HostNote({{1, 90}}, 128);
  const std::size_t secondNote = 4 * 22050;
  // The last Render call of a note may end on a different sample in the
  // file (calls restart at each tick), so compare with zeros past the end.
  ASSERT_GE(file.samples.size() + 256, secondNote + lowKick.size());
  for (std::size_t i = 0; i < secondNote; ++i) {
    const float expected = i < kick.size() ? kick[i] + kick[i] : 0.0f;
    ASSERT_TRUE(SameBits(file.samples[i] * 32768.0f, expected)) << "sample " << i;
  }
  for (std::size_t i = 0; i + secondNote < file.samples.size(); ++i) {
    const float expected = i < lowKick.size() ? lowKick[i] : 0.0f;
    ASSERT_TRUE(SameBits(file.samples[secondNote + i] * 32768.0f, expected)) << "sample " << secondNote + i;
  }
}

TEST(Play, ShippedExamplesPlay) {
  for (const char* name : {"four-on-the-floor", "metal-groove", "kit-groove"}) {
    ScratchFolder folder;
    const ToolRun run = RunTool({"play", std::string(TOBRIN_SOURCE_DIR) + "/examples/" + name + ".pattern", "-o",
                                 folder.File("beat.wav"), "--format", "pcm16"});
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    EXPECT_EQ(run.err.find("clipped"), std::string::npos) << name << ": " << run.err;
    EXPECT_GT(ReadSoundFile(folder.File("beat.wav")).samples.size(), 44100u * 4) << name;
  }
}

TEST(Presets, ShippedPresetsRenderWithoutClipping) {
  for (const char* name : {"deep-kick", "punchy-kick", "tom", "zap", "noise-snare", "noise-hat", "fm-metallic",
                           "ring-metallic", "open-hat", "noise-clap", "noise-crash"}) {
    ScratchFolder folder;
    const ToolRun run = RunTool({"render", "--preset", name, "--format", "pcm16", "-o", folder.File("hit.wav")});
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    EXPECT_EQ(run.err, "") << name;
    const std::size_t length = ReadSoundFile(folder.File("hit.wav")).samples.size();
    EXPECT_GT(length, 1000u) << name;
    EXPECT_LT(length, 44100u * 2) << name;
  }
}

}  // namespace
}  // namespace tobrin_test
