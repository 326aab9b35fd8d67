// `tobrin render` as a stream: to standard output in every type, from
// standard input, loopable, with flat memory, and failing cleanly where the
// output fails.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host_rendering.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

std::string Pattern(const std::string& body) { return "tobrin-pattern 1\ntempo 120\n" + body; }

const std::string kGroove = Pattern(
    "length 16\nloop 2\n"
    "voice kick punchy-kick\nvoice hat noise-hat\nvoice zap zap\n"
    "0 kick x\n4 hat 90\n8 kick x\n12 hat 70\n14 zap 110\n");

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void ExpectSameSamples(const std::vector<float>& a, const std::vector<float>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(SameBits(a[i], b[i])) << what << ", sample " << i;
}

struct StreamCase {
  std::string type;
  std::string format;
  std::string magic;  // how the stream starts
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.type << " " << c.format; }

class StandardOutput : public testing::TestWithParam<StreamCase> {};

// The stream holds what the file of the same type and format holds.
TEST_P(StandardOutput, HoldsTheSamplesOfTheFile) {
  const StreamCase& c = GetParam();
  ScratchFolder folder;
  folder.Write("groove.pattern", kGroove);
  std::vector<std::string> format;
  if (!c.format.empty()) format = {"--format", c.format};
  std::vector<std::string> toStream{"render", folder.File("groove.pattern"), "-o", "-", "--type", c.type};
  toStream.insert(toStream.end(), format.begin(), format.end());
  const ToolRun stream = RunTool(toStream);
  ASSERT_EQ(stream.exitCode, 0) << stream.err;
  EXPECT_EQ(stream.out.compare(0, c.magic.size(), c.magic), 0);
  EXPECT_NE(stream.err.find("tobrin: wrote standard output:"), std::string::npos) << stream.err;

  const std::string fileType = c.type == "raw" ? "wav" : c.type;  // raw files are checked by their bytes below
  std::vector<std::string> toFile{"render", folder.File("groove.pattern"), "-o", folder.File("file." + fileType)};
  toFile.insert(toFile.end(), format.begin(), format.end());
  const ToolRun file = RunTool(toFile);
  ASSERT_EQ(file.exitCode, 0) << file.err;
  const std::vector<float> expected = ReadSoundFile(folder.File("file." + fileType)).samples;

  if (c.type == "raw") {
    const std::size_t bytes = c.format == "pcm16" ? 2 : 4;
    ASSERT_EQ(stream.out.size(), expected.size() * bytes);
    std::vector<float> samples(expected.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (bytes == 4) {
        std::memcpy(&samples[i], stream.out.data() + 4 * i, 4);
      } else {
        int16_t value = 0;
        std::memcpy(&value, stream.out.data() + 2 * i, 2);
        samples[i] = static_cast<float>(value) / 32768.0f;
      }
    }
    ExpectSameSamples(samples, expected, "raw " + c.format);
    return;
  }
  WriteFile(folder.File("stream." + c.type), stream.out);
  ExpectSameSamples(ReadSoundFile(folder.File("stream." + c.type)).samples, expected, c.type + " " + c.format);
}

INSTANTIATE_TEST_SUITE_P(Types, StandardOutput,
                         testing::Values(StreamCase{"wav", "", "RIFF"}, StreamCase{"wav", "pcm16", "RIFF"},
                                         StreamCase{"wav", "pcm24", "RIFF"}, StreamCase{"flac", "", "fLaC"},
                                         StreamCase{"flac", "pcm16", "fLaC"}, StreamCase{"raw", "", ""},
                                         StreamCase{"raw", "pcm16", ""}),
                         [](const testing::TestParamInfo<StreamCase>& p) {
                           return p.param.type + (p.param.format.empty() ? "" : "_" + p.param.format);
                         });

TEST(StandardInput, APatternAndAPresetReadFromIt) {
  ScratchFolder folder;
  folder.Write("groove.pattern", kGroove);
  ASSERT_EQ(RunTool({"render", folder.File("groove.pattern"), "-o", folder.File("file.wav")}).exitCode, 0);
  RunOptions input;
  input.input = kGroove;
  const ToolRun piped = RunTool({"render", "-", "-o", folder.File("piped.wav")}, input);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  ExpectSameSamples(ReadSoundFile(folder.File("piped.wav")).samples, ReadSoundFile(folder.File("file.wav")).samples,
                    "pattern from standard input");

  std::ifstream tom(std::string(TOBRIN_SOURCE_DIR) + "/presets/tom.preset", std::ios::binary);
  input.input.assign(std::istreambuf_iterator<char>(tom), {});
  const ToolRun preset = RunTool({"render", "--preset", "-", "-o", folder.File("tom.wav")}, input);
  ASSERT_EQ(preset.exitCode, 0) << preset.err;
  ASSERT_EQ(RunTool({"render", "--preset", "tom", "-o", folder.File("shipped.wav")}).exitCode, 0);
  ExpectSameSamples(ReadSoundFile(folder.File("tom.wav")).samples, ReadSoundFile(folder.File("shipped.wav")).samples,
                    "preset from standard input");
}

// A loop of exactly passes x length ticks that holds what the passes play
// when they come round again: the middle third of a render of three times
// the passes, bit for bit, with the ring-out of the first time through cut
// where a choke or a re-struck voice cuts it.
struct LoopCase {
  std::string name;
  std::string tempo;
  int loops;         // the pattern's passes
  std::string body;  // from the voices on; "LOOPS" stands for its loop line
  bool cutsTheRingOut;  // a choke or a re-strike at the start cuts what rings on
};

const std::string kChokeKit =
    "tobrin-kit 1\n"
    "pad kick 36 deep-kick\n"
    "pad closed 42 noise-hat choke hats\n"
    "pad open 46 open-hat choke hats\n";

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class Loopable : public testing::TestWithParam<LoopCase> {};

TEST_P(Loopable, IsWhatThePassesPlayWhenTheyComeRoundAgain) {
  const LoopCase& c = GetParam();
  ScratchFolder folder;
  folder.Write("k.kit", kChokeKit);
  const auto write = [&](const std::string& name, int loops) {
    std::string body = c.body;
    body.replace(body.find("LOOPS"), 5, "loop " + std::to_string(loops));
    folder.Write(name, "tobrin-pattern 1\ntempo " + c.tempo + "\nticks-per-beat 3\nlength 6\n" + body);
  };
  write("loop.pattern", c.loops);
  ASSERT_EQ(RunTool({"render", folder.File("loop.pattern"), "-o", folder.File("plain.wav")}).exitCode, 0);
  const ToolRun loop = RunTool({"render", folder.File("loop.pattern"), "--loopable", "-o", folder.File("loop.wav")});
  ASSERT_EQ(loop.exitCode, 0) << loop.err;
  const std::vector<float> plain = ReadSoundFile(folder.File("plain.wav")).samples;
  const std::vector<float> looped = ReadSoundFile(folder.File("loop.wav")).samples;

  // floor(passes x 6 ticks x 2646000 / (BPM x 3)) samples.
  const int64_t tempoThousandths = static_cast<int64_t>(std::llround(std::stod(c.tempo) * 1000));
  const auto passes = [&](int64_t n) {
    return static_cast<std::size_t>(n * c.loops * 6 * 2646000000LL / (tempoThousandths * 3));
  };
  const std::size_t length = passes(1);
  ASSERT_EQ(looped.size(), length);
  EXPECT_NE(loop.out.find("exactly " + std::to_string(length) + " samples"), std::string::npos) << loop.out;
  ASSERT_GT(plain.size(), length) << "the sound rings past the end of the passes";

  write("three.pattern", c.loops * 3);
  ASSERT_EQ(RunTool({"render", folder.File("three.pattern"), "-o", folder.File("three.wav")}).exitCode, 0);
  const std::vector<float> three = ReadSoundFile(folder.File("three.wav")).samples;
  ASSERT_GE(three.size(), 2 * length);
  for (std::size_t i = 0; i < length; ++i)
    ASSERT_TRUE(SameBits(looped[i], three[length + i])) << "sample " << i << " of the second time through";

  // Telling cases: adding the first time's ring-out onto the start would
  // give other samples.
  bool foldDiffers = false;
  for (std::size_t i = 0; i + length < plain.size() && i < length && !foldDiffers; ++i)
    foldDiffers = !SameBits(looped[i] * 32768.0f, plain[i] * 32768.0f + plain[i + length] * 32768.0f);
  EXPECT_EQ(foldDiffers, c.cutsTheRingOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loopable,
    testing::Values(
        // 125 BPM, 3 ticks per beat: 7056 samples per tick; 117.3 BPM gives
        // fractional ticks.
        LoopCase{"ReStruckKick", "125", 3, "LOOPS\nvoice kick deep-kick\n0 kick x\n5 kick 200\n", true},
        LoopCase{"ReStruckKickFractionalTicks", "117.3", 3, "LOOPS\nvoice kick deep-kick\n0 kick x\n5 kick 200\n",
                 true},
        LoopCase{"ChokedOpenHatAndReStruckKick", "125", 1,
                 "LOOPS\nkit k.kit\n0 kick x\n0 closed x\n3 open x\n5 kick 200\n", true},
        LoopCase{"ChokeInTwoPasses", "117.3", 2, "LOOPS\nkit k.kit\n0 closed x\n5 open 200\n", true},
        // Nothing cuts: the ring-out sounds on into the start.
        // 60 BPM: 2 s passes; the kick's ring-out ends before it is struck again.
        LoopCase{"NothingCuts", "60", 1, "LOOPS\nvoice kick deep-kick\nvoice tom tom\n3 kick x\n0 tom x\n", false},
        // 900 BPM: the kick rings through several of the short passes.
        LoopCase{"RingOutLongerThanThePasses", "900", 1, "LOOPS\nvoice kick deep-kick\n3 kick x\n", true}),
    [](const testing::TestParamInfo<LoopCase>& param) { return param.param.name; });

// 64 voices of which one plays give the one voice's samples exactly.
TEST(SilentVoices, ChangeNoSample) {
  ScratchFolder folder;
  std::string silent;
  for (int v = 0; v < 63; ++v) silent += "voice s" + std::to_string(v) + " zap\n";
  const std::string rows = "0 kick x\n3 kick 90 F1=120\n9 kick x\n";
  folder.Write("one.pattern", Pattern("voice kick\n" + rows));
  folder.Write("many.pattern", Pattern(silent + "voice kick\n" + rows + "6 s5 F1=300\n"));
  ASSERT_EQ(RunTool({"render", folder.File("one.pattern"), "-o", folder.File("one.wav")}).exitCode, 0);
  ASSERT_EQ(RunTool({"render", folder.File("many.pattern"), "-o", folder.File("many.wav")}).exitCode, 0);
  ExpectSameSamples(ReadSoundFile(folder.File("many.wav")).samples, ReadSoundFile(folder.File("one.wav")).samples,
                    "63 silent voices");
}

// A render streams: 300 s need no more memory than 4 s.
TEST(Streaming, MemoryStaysFlatWhateverTheLength) {
  ScratchFolder folder;
  folder.Write("long.pattern", Pattern("loop 300\nlength 8\nvoice kick\n0 kick x\n"));
  folder.Write("short.pattern", Pattern("loop 2\nlength 8\nvoice kick\n0 kick x\n"));
  RunOptions toNull;
  toNull.stdoutPath = "/dev/null";
  const ToolRun longRun =
      RunTool({"render", folder.File("long.pattern"), "--max-seconds", "3600", "-o", "-", "--type", "raw"}, toNull);
  const ToolRun shortRun = RunTool({"render", folder.File("short.pattern"), "-o", "-", "--type", "raw"}, toNull);
  ASSERT_EQ(longRun.exitCode, 0) << longRun.err;
  ASSERT_EQ(shortRun.exitCode, 0) << shortRun.err;
  EXPECT_NE(longRun.err.find("wrote standard output: 299."), std::string::npos) << longRun.err;
  // The 300 s of samples alone would be 53 MB; a sanitizer's quarantine of
  // freed blocks grows a streaming render by a few MB too.
  EXPECT_LT(longRun.maxResidentKilobytes - shortRun.maxResidentKilobytes, 16 * 1024)
      << longRun.maxResidentKilobytes << " kB vs " << shortRun.maxResidentKilobytes << " kB";
}

TEST(StandardOutput, AFailedWriteEndsWithStatusOneAndTheReason) {
  RunOptions full;
  full.stdoutPath = "/dev/full";
  const ToolRun run = RunTool({"render", "-o", "-"}, full);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("tobrin: cannot write to standard output: No space left on device"), std::string::npos) << run.err;
}

// A full disk (a small tmpfs of the test's own, where it may mount one).
TEST(FullDisk, SaysNoSpaceAndLeavesNothing) {
  ScratchFolder folder;
  const std::string disk = folder.File("disk");
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"render", "--preset", "deep-kick", "-o", disk + "/kick.wav"},
        std::vector<std::string>{"render", "--preset", "tom", "--format", "pcm16", "-o", disk + "/kick.flac"},
        std::vector<std::string>{"render", "--preset", "tom", "-o", folder.File("kick.wav"), "--plot", disk + "/kick.png"}}) {
    // The picture needs more than the tmpfs holds once a file fills it.
    WriteFile(disk + "/filler", std::string(60 * 1024, 'x'));
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments.back();
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    std::filesystem::remove(disk + "/filler");
    EXPECT_TRUE(std::filesystem::is_empty(disk)) << arguments.back();
  }
  ::umount(disk.c_str());
}

// A folder the user may not write into, for the sound and for the picture.
TEST(ReadOnlyFolder, GivesTheSystemsReasonBeforeAnyWork) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ScratchFolder folder;
  const std::string locked = folder.File("locked");
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"render", "-o", locked + "/kick.wav"},
        std::vector<std::string>{"render", "-o", folder.File("kick.wav"), "--plot", locked + "/kick.png"}}) {
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("': Permission denied"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("kick.wav")));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The temporary name fits wherever the target's name fits.
TEST(TemporaryFile, FitsBesideALongName) {
  ScratchFolder folder;
  const std::string name = std::string(251, 'k') + ".wav";  // 255 bytes, the longest name
  const ToolRun run = RunTool({"render", "-o", folder.File(name)});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{name});
}

TEST(Messages, APatternCutByTheLimitSaysSo) {
  ScratchFolder folder;
  folder.Write("p.pattern", kGroove);
  const ToolRun run = RunTool({"render", folder.File("p.pattern"), "--max-seconds", "0.5", "-o", folder.File("p.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("the pattern was still running at the --max-seconds limit of 0.5 s"), std::string::npos)
      << run.err;
}

TEST(Messages, FloatOutputReportsItsPeakAndWarnsAboveFullScale) {
  ScratchFolder folder;
  const ToolRun run = RunTool({"render", "Amp1:1=254", "--volume", "255", "-o", folder.File("loud.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("32-bit float, peak 65179"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(6.0 dBFS)"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("warning: the peak is 6.0 dB over full scale"), std::string::npos) << run.err;
  const ToolRun flac = RunTool({"render", "Amp1:1=254", "--volume", "255", "-o", folder.File("loud.flac")});
  EXPECT_NE(flac.err.find("FLAC holds PCM only"), std::string::npos) << flac.err;
}

TEST(Messages, VersionAndTheShippedPresets) {
  const ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("tobrin ", 0), 0u) << version.out;
  const ToolRun presets = RunTool({"presets"});
  ASSERT_EQ(presets.exitCode, 0) << presets.err;
  for (const char* name : {"deep-kick", "punchy-kick", "tom", "zap", "noise-snare", "noise-hat", "fm-metallic", "ring-metallic"})
    EXPECT_NE(("\n" + presets.out).find(std::string("\n") + name + " "), std::string::npos) << name;
  EXPECT_NE(presets.out.find("tom              Tom: a slow, small sweep"), std::string::npos) << presets.out;
}

// A tool whose installation lacks the shipped presets' folder says so and
// fails, for the list and for a preset by name.
TEST(Messages, AMissingPresetsFolderIsAFailureThatSaysSo) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.File("bin"));
  std::filesystem::copy_file(TOBRIN_TOOL_PATH, folder.File("bin/tobrin"));
  std::filesystem::permissions(folder.File("bin/tobrin"), std::filesystem::perms::owner_all);
  RunOptions elsewhere;
  elsewhere.program = folder.File("bin/tobrin");
  const std::string reason = "cannot read the folder of the shipped presets '" + folder.Path() + "/";

  const ToolRun list = RunTool({"presets"}, elsewhere);
  EXPECT_EQ(list.exitCode, 1) << list.err;
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err.rfind("tobrin: " + reason, 0), 0u) << list.err;
  EXPECT_NE(list.err.find("No such file or directory"), std::string::npos) << list.err;

  const ToolRun hit =
      RunTool({"render", "--preset", "tom", "--module", TOBRIN_MODULE_PATH, "-o", folder.File("out.wav")}, elsewhere);
  EXPECT_EQ(hit.exitCode, 1) << hit.err;
  EXPECT_NE(hit.err.find("(no shipped preset 'tom'; the shipped presets' folder '" + folder.Path() + "/"),
            std::string::npos)
      << hit.err;
  EXPECT_NE(hit.err.find("' is missing)"), std::string::npos) << hit.err;
  EXPECT_EQ(hit.err.find("shipped: "), std::string::npos) << hit.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("out.wav")));
}

// The module file is an input too.
TEST(Messages, TheModuleIsNotOverwritten) {
  ScratchFolder folder;
  std::filesystem::copy_file(TOBRIN_MODULE_PATH, folder.File("m.so"));
  const ToolRun run = RunTool({"render", "--module", folder.File("m.so"), "--type", "raw", "-o", folder.File("m.so")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("it is one of the inputs"), std::string::npos) << run.err;
}

// `play PATTERN -o FILE` renders as `render` does, with a note that names render.
TEST(Play, TheOldFileFormRendersWithANote) {
  ScratchFolder folder;
  folder.Write("p.pattern", kGroove);
  const ToolRun old = RunTool({"play", folder.File("p.pattern"), "-o", folder.File("old.wav")});
  ASSERT_EQ(old.exitCode, 0) << old.err;
  EXPECT_NE(old.err.find("note: writing files has moved to 'tobrin render PATTERN -o FILE'"), std::string::npos);
  ASSERT_EQ(RunTool({"render", folder.File("p.pattern"), "-o", folder.File("new.wav")}).exitCode, 0);
  ExpectSameSamples(ReadSoundFile(folder.File("old.wav")).samples, ReadSoundFile(folder.File("new.wav")).samples, "old form");
}

// A comment longer than a file's strings take is cut, and the file stays whole.
TEST(Comment, ALongOneIsCutAndTheFileStaysValid) {
  ScratchFolder folder;
  std::string voices;
  for (int v = 0; v < 64; ++v)
    voices += "voice v" + std::to_string(v) + " F1=" + std::to_string(100 + v) +
              " F2=300 F3=400 F1Sweep=9 F2Sweep=9 F3Sweep=9 Amp1:2=1 Amp1:3=1 AmpLen1:2=9 AmpLen1:3=9\n";
  folder.Write("wide.pattern", Pattern(voices + "0 v0 x\n"));
  const ToolRun run = RunTool({"render", folder.File("wide.pattern"), "-o", folder.File("wide.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const SoundFileContent file = ReadSoundFile(folder.File("wide.wav"));
  EXPECT_GT(file.samples.size(), 1000u);
  EXPECT_LE(file.comment.size(), 2000u);
  EXPECT_EQ(file.comment.rfind("tobrin render ", 0), 0u);
}

}  // namespace
}  // namespace tobrin_test
