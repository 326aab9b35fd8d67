// `tobrin render` as a user runs it, checked against the module driven
// directly through the host library.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "host_rendering.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

// Float files hold the module's samples scaled by 2^-15.
constexpr float kFloatScale = 0x1p-15f;

// The sizes must match before the loop indexes both vectors. Scaling by a power of two changes
// only a float's exponent, so no rounding is allowed for: an engine sample of 16384 must be 0.5 in
// the file, and multiplying back must give the same bits.
void ExpectSameSamples(const std::vector<float>& file, const std::vector<float>& engine) {
  ASSERT_EQ(file.size(), engine.size());
  for (std::size_t i = 0; i < engine.size(); ++i)
    ASSERT_TRUE(SameBits(file[i], engine[i] * kFloatScale) && SameBits(file[i] * 32768.0f, engine[i]))
        << "sample " << i << ": file " << file[i] << ", engine " << engine[i];
}

TEST(Render, DefaultKickAsFloatWavIsTheEngineOutputBitForBit) {
  ScratchFolder folder;
  const ToolRun run = RunTool({"render", "-o", folder.File("kick.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const SoundFileContent file = ReadSoundFile(folder.File("kick.wav"));
  // No --format is given, so this pins 32-bit float as what a .wav name gets by default.
  EXPECT_EQ(file.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(file.sampleRate, 44100);
  EXPECT_EQ(file.channels, 1);
  const std::vector<float> engine = HostNote({}, 128);
  // Guards the comparison below, which two empty renders would also pass.
  ASSERT_GT(engine.size(), 40000u);  // the default kick lasts about 0.96 s
  ExpectSameSamples(file.samples, engine);
  EXPECT_NE(file.comment.find("tobrin render"), std::string::npos) << file.comment;
  EXPECT_NE(file.software.find("tobrin"), std::string::npos) << file.software;
}

// One note described twice: `arguments` for the tool, `changes` and `volume` for the host library.
// The two must be kept in step by hand, as "Amp1:2=100" and {12, 100} are in the first case.
struct SettingsCase {
  std::vector<std::string> arguments;
  std::map<int, int64_t> changes;  // parameter index -> value
  int volume;
};

// GoogleTest finds this overload by its name and the argument's type, and a failing case then
// shows its command line.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << testing::PrintToString(c.arguments); }

class RenderSettings : public testing::TestWithParam<SettingsCase> {};

// Settings land on the parameter they name, groups included, and are
// recorded in the file.
TEST_P(RenderSettings, MatchTheEngineWithTheSameValues) {
  const SettingsCase& c = GetParam();
  ScratchFolder folder;
  std::vector<std::string> arguments{"render", "-o", folder.File("note.wav")};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ToolRun run = RunTool(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const SoundFileContent file = ReadSoundFile(folder.File("note.wav"));
  ExpectSameSamples(file.samples, HostNote(c.changes, c.volume));
  for (const std::string& a : c.arguments) {
    // Only NAME=VALUE arguments are looked up in the comment; "--volume" and its number have no
    // '=' and are passed over.
    if (a.find('=') != std::string::npos) {
      EXPECT_NE(file.comment.find(a), std::string::npos) << file.comment;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSettings,
    testing::Values(
        // Oscillator 2 joins as a square, through the group of the shared name "Amp1".
        SettingsCase{{"F1=150", "Amp1:2=100", "F2wave=2", "AmpLen1:1=20"}, {{1, 150}, {12, 100}, {16, 2}, {7, 20}}, 128},
        // Noise on oscillator 1, ring modulation of 2 by 3, loud.
        SettingsCase{{"F1wave=3", "Amp1:2=200", "Amp1:3=254", "F3mode=3", "AmpLen1:3=30", "--volume", "255"},
                     {{8, 3}, {12, 200}, {20, 254}, {24, 3}, {23, 30}},
                     255},
        // The lowest volume.
        SettingsCase{{"F1=90", "--volume", "1"}, {{1, 90}}, 1}));

TEST(Render, PcmFormatsRoundAndReportClipping) {
  ScratchFolder folder;
  const ToolRun quiet = RunTool({"render", "--format", "pcm24", "-o", folder.File("kick24.wav")});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("clipped"), std::string::npos) << quiet.err;
  const std::vector<float> kick = HostNote({}, 128);
  const SoundFileContent pcm24 = ReadSoundFile(folder.File("kick24.wav"));
  EXPECT_EQ(pcm24.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  ASSERT_EQ(pcm24.samples.size(), kick.size());
  // Engine samples have full scale at 32768 and 24-bit ones at 8388608, hence the factor 256: an
  // engine sample of 1000.25 must be stored as 256064. A float holds each 24-bit value exactly, so
  // reading the file back as float loses nothing.
  for (std::size_t i = 0; i < kick.size(); ++i)
    ASSERT_EQ(std::lround(static_cast<double>(pcm24.samples[i]) * 8388608.0),
              std::lround(std::nearbyint(static_cast<double>(kick[i]) * 256.0)))
        << "sample " << i;

  // Volume 255 doubles the kick: a 16-bit file must clip, and say how much.
  const ToolRun loud = RunTool({"render", "--volume", "255", "--format", "pcm16", "-o", folder.File("loud.wav")});
  // Clipping is reported on standard error but is no failure: the file is written and the status
  // stays 0.
  ASSERT_EQ(loud.exitCode, 0) << loud.err;
  const std::vector<float> engine = HostNote({}, 255);
  std::size_t clipped = 0;
  // Counts after rounding, as the expected samples below are made: 32767.4 rounds to 32767 and
  // still fits, while 32767.6 rounds to 32768 and counts as clipped.
  for (float s : engine) clipped += std::nearbyint(s) > 32767.0f || std::nearbyint(s) < -32768.0f ? 1 : 0;
  ASSERT_GT(clipped, 0u);
  EXPECT_NE(loud.err.find(std::to_string(clipped) + " of " + std::to_string(engine.size()) + " samples clipped"),
            std::string::npos)
      << loud.err;
  const SoundFileContent pcm16 = ReadSoundFile(folder.File("loud.wav"));
  ASSERT_EQ(pcm16.samples.size(), engine.size());
  for (std::size_t i = 0; i < engine.size(); ++i) {
    // Rounds first, then limits: 40000.3 becomes 40000 and then 32767, the largest 16-bit value,
    // instead of wrapping round to a negative one.
    const double expected = std::clamp(std::nearbyint(static_cast<double>(engine[i])), -32768.0, 32767.0);
    ASSERT_EQ(std::lround(static_cast<double>(pcm16.samples[i]) * 32768.0), std::lround(expected)) << "sample " << i;
  }
}

TEST(Render, FlacIsPcmAndHoldsTheSameNote) {
  ScratchFolder folder;
  const ToolRun run = RunTool({"render", "-o", folder.File("kick.flac")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const SoundFileContent file = ReadSoundFile(folder.File("kick.flac"));
  // Without --format a .flac name gets 24-bit PCM. The samples are therefore rounded, and only
  // their number is compared with the engine's float output.
  EXPECT_EQ(file.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  EXPECT_EQ(file.samples.size(), HostNote({}, 128).size());
}

TEST(Render, StopsAtMaxSecondsAndSaysSo) {
  ScratchFolder folder;
  // A 78-second fade, cut after half a second.
  const ToolRun run = RunTool({"render", "AmpLen1:1=254", "--max-seconds", "0.5", "-o", folder.File("long.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("--max-seconds"), std::string::npos) << run.err;
  const SoundFileContent file = ReadSoundFile(folder.File("long.wav"));
  // 0.5 s × 44100 Hz is 22050 samples: the cut falls on the exact sample, not at the end of a
  // render block.
  EXPECT_EQ(file.samples.size(), 22050u);
}

TEST(Help, EveryCommandExplainsItselfWithAnExample) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"info", "--help"}, {"render", "--help"}, {"play", "--help"}}) {
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 0) << arguments[0];
    EXPECT_NE(run.out.find("Example"), std::string::npos) << run.out;
    // Help that was asked for goes to standard output with status 0, and standard error stays
    // empty.
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace tobrin_test
