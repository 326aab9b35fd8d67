// `tobrin pack`: every pad at every velocity layer is the machine's note at
// the pad's level bit for bit, the SFZ file maps exactly those samples, the
// Hydrogen kit is what Hydrogen's schema allows and picks the named layers,
// the thread count changes nothing, and bad targets, interrupts and write
// errors leave nothing behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host_rendering.h"
#include "pack_fixture.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The regions of an SFZ file: each region's opcodes with those of the
// <global> header beneath them. `//` starts a comment.
std::vector<std::map<std::string, std::string>> SfzRegions(const std::string& text) {
  std::vector<std::map<std::string, std::string>> regions;
  std::map<std::string, std::string> global;
  std::map<std::string, std::string>* current = nullptr;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find("//"));
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word == "<global>") {
        current = &global;
      } else if (word == "<region>") {
        regions.push_back(global);
        current = &regions.back();
      } else {
        const std::size_t equals = word.find('=');
        EXPECT_NE(equals, std::string::npos) << word;
        EXPECT_NE(current, nullptr) << "opcode before any header: " << word;
        if (equals == std::string::npos || current == nullptr) continue;
        (*current)[word.substr(0, equals)] = word.substr(equals + 1);
      }
    }
  }
  return regions;
}

TEST(Pack, EverySampleIsTheMachinesNoteAndTheSfzMapsThem) {
  ScratchFolder folder;
  folder.Write("t.kit", kPackTestKit);
  const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", folder.File("pack"), "--layers", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, folder.File("pack").insert(0, "wrote ") + ": 4 pads × 3 velocity layers (12 WAV files), t.sfz, drumkit.xml\n");

  std::vector<std::string> expected{"drumkit.xml", "t.sfz"};
  for (const PackTestPad& pad : PackTestPads())
    for (int k = 1; k <= 3; ++k) expected.push_back(pad.name + "-v" + std::to_string(k) + ".wav");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder.File("pack")))
    listed.push_back(entry.path().filename().string());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  const int layerTop[] = {42, 84, 127};  // 1..42, 43..84, 85..127
  for (const PackTestPad& pad : PackTestPads()) {
    for (int k = 0; k < 3; ++k) {
      const SoundFileContent file = ReadSoundFile(folder.File("pack/" + pad.name + "-v" + std::to_string(k + 1) + ".wav"));
      const std::vector<float> note = HostNote(pad.changes, 2 * layerTop[k]);
      ASSERT_EQ(file.samples.size(), note.size()) << pad.name << " layer " << k + 1;
      // The pad as it sounds at its level, rounded to float as the kit player rounds it.
      for (std::size_t i = 0; i < note.size(); ++i)
        ASSERT_TRUE(SameBits(file.samples[i] * 32768.0f, static_cast<float>(static_cast<double>(note[i]) * pad.gain)))
            << pad.name << " layer " << k + 1 << " sample " << i;
    }
  }

  const auto regions = SfzRegions(ReadText(folder.File("pack/t.sfz")));
  ASSERT_EQ(regions.size(), 12u);
  std::map<std::string, std::vector<int>> velocitiesByKey;  // key -> layer of each velocity 1..127
  for (const auto& region : regions) {
    EXPECT_EQ(region.at("amp_veltrack"), "0");
    EXPECT_EQ(region.at("loop_mode"), "one_shot");
    const std::string& sample = region.at("sample");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("pack/" + sample))) << sample;
    const PackTestPad* pad = nullptr;
    for (const PackTestPad& p : PackTestPads())
      if (sample.rfind(p.name + "-v", 0) == 0) pad = &p;
    ASSERT_NE(pad, nullptr) << sample;
    EXPECT_EQ(region.at("key"), std::to_string(pad->note)) << sample;
    EXPECT_EQ(region.at("volume"), "0.000000") << sample;  // the level is in the sample
    EXPECT_EQ(region.at("note_polyphony"), "1") << sample;
    EXPECT_EQ(region.at("off_mode"), "time") << sample;
    EXPECT_EQ(region.at("off_time"), "0.005") << sample;
    EXPECT_EQ(region.at("pan"), pad->sfzPan) << sample;
    EXPECT_EQ(region.count("group") ? region.at("group") : "", pad->sfzGroup) << sample;
    EXPECT_EQ(region.count("off_by") ? region.at("off_by") : "", pad->sfzGroup) << sample;
    const int layer = sample[sample.size() - 5] - '0';
    auto& velocities = velocitiesByKey[region.at("key")];
    velocities.resize(128, 0);
    for (int v = std::stoi(region.at("lovel")); v <= std::stoi(region.at("hivel")); ++v) {
      EXPECT_EQ(velocities[static_cast<std::size_t>(v)], 0) << sample << ": velocity " << v << " mapped twice";
      velocities[static_cast<std::size_t>(v)] = layer;
    }
    EXPECT_EQ(std::stoi(region.at("hivel")), layerTop[layer - 1]) << sample;
  }
  ASSERT_EQ(velocitiesByKey.size(), 4u);
  for (const auto& [key, velocities] : velocitiesByKey)
    for (int v = 1; v <= 127; ++v) EXPECT_NE(velocities[static_cast<std::size_t>(v)], 0) << key << " velocity " << v;

  // Hydrogen's own schema accepts the kit.
  const std::string command = std::string(TOBRIN_XMLLINT) + " --noout --schema " + TOBRIN_HYDROGEN_DRUMKIT_XSD + " " +
                              folder.File("pack/drumkit.xml") + " 2>" + folder.File("xmllint.log");
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(folder.File("xmllint.log"));
}

// The thread count changes no byte of the pack, nor does a low limit on
// open files (sh's ulimit -n), under which the pack holds fewer files open
// while they reach the disk, down to one at a time.
TEST(Pack, TheThreadCountChangesNoByte) {
  ScratchFolder folder;
  folder.Write("t.kit", kPackTestKit);
  for (const char* threads : {"1", "7"}) {
    const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", folder.File(std::string("pack") + threads), "--threads",
                                 threads, "--layers", "8"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  for (const char* limit : {"24", "100"}) {
    const std::string command = std::string("ulimit -n ") + limit + "; exec '" + TOBRIN_TOOL_PATH + "' pack '" +
                                folder.File("t.kit") + "' -o '" + folder.File(std::string("limited") + limit) +
                                "' --threads 7 --layers 8 >/dev/null 2>'" + folder.File("err") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "ulimit -n " << limit << ": " << ReadText(folder.File("err"));
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.File("pack1"))) {
    const std::string name = entry.path().filename().string();
    const std::string bytes = ReadText(entry.path().string());
    for (const char* other : {"pack7/", "limited24/", "limited100/"})
      EXPECT_EQ(bytes, ReadText(folder.File(other + name))) << other << name;
    ++files;
  }
  EXPECT_EQ(files, 4u * 8u + 2u);
}

// Every WAV of the shipped kits stays within full scale (several of their
// pads peak above it at their level and are halved).
TEST(Pack, ShippedKitsPack) {
  for (const char* kit : {"classic-electronic", "metal-noise"}) {
    ScratchFolder folder;
    const ToolRun run = RunTool({"pack", kit, "-o", folder.File("pack"), "--layers", "4"});
    ASSERT_EQ(run.exitCode, 0) << kit << ": " << run.err;
    EXPECT_EQ(run.err, "") << kit;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.File(std::string("pack/") + kit + ".sfz"))) << kit;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("pack"))) {
      if (entry.path().extension() != ".wav") continue;
      const SoundFileContent file = ReadSoundFile(entry.path().string());
      float peak = 0;
      for (float x : file.samples) peak = std::max(peak, std::fabs(x));
      EXPECT_LE(peak, 1.0f) << entry.path();
      if (file.comment.find("halved") != std::string::npos) {
        EXPECT_GT(peak, 0.5f) << entry.path() << ": halved once too often";
      }
    }
  }
}

// A kit of one short pad, and where its pack goes.
constexpr char kOnePadKit[] = "tobrin-kit 1\npad hit C1 Amp1:1=100 AmpLen1:1=8\n";

TEST(Pack, MaxSecondsIsReadAsRenderReadsIt) {
  ScratchFolder folder;
  folder.Write("t.kit", kOnePadKit);
  for (const char* value : {"nan", "inf", "-1", "0", "1e3", "3601", "0x10"}) {
    const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", folder.File("pack"), "--max-seconds", value});
    EXPECT_EQ(run.exitCode, 2) << value;
    EXPECT_NE(run.err.find("--max-seconds"), std::string::npos) << value << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("pack"))) << value;
  }
  const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", folder.File("pack"), "--max-seconds", "0.002"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadSoundFile(folder.File("pack/hit-v1.wav")).samples.size(), 89u);  // ceil(0.002 × 44100)
}

TEST(Pack, TargetsNewEmptyOrEndingInASlash) {
  struct Case {
    const char* target;
    bool makeFolder, makeFile, fill;
    int exitCode;
  };
  const Case cases[] = {
      {"new", false, false, false, 0},  {"new/", false, false, false, 0},  {"empty", true, false, false, 0},
      {"empty//", true, false, false, 0}, {"full", true, false, true, 1},  {"file", false, true, false, 1},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.Write("t.kit", kOnePadKit);
    const std::string base = std::string(c.target).substr(0, std::string(c.target).find('/'));
    if (c.makeFolder) std::filesystem::create_directory(folder.File(base));
    if (c.fill) folder.Write(base + "/keep", "mine");
    if (c.makeFile) folder.Write(base, "mine");
    const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", folder.File(c.target), "--layers", "1"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.target << ": " << run.err;
    if (c.exitCode == 0) {
      EXPECT_TRUE(std::filesystem::is_regular_file(folder.File(base + "/hit-v1.wav"))) << c.target;
      EXPECT_EQ(run.out.find("wrote " + folder.File(base) + ":"), 0u) << run.out;
    } else {
      EXPECT_NE(run.err.find("expected a new or empty folder"), std::string::npos) << c.target << ": " << run.err;
    }
    EXPECT_EQ(folder.Entries(), (c.makeFolder || c.makeFile || c.exitCode == 0 ? std::vector<std::string>{base, "t.kit"}
                                                                                : std::vector<std::string>{"t.kit"}))
        << c.target << ": nothing else is left";
  }
}

// The layer bounds of drumkit.xml, read as Hydrogen reads them (floats),
// give every MIDI velocity (velocity / 127 as a float) exactly one layer:
// the one the README names.
TEST(Pack, HydrogenPicksTheNamedLayerForEveryVelocity) {
  ScratchFolder folder;
  folder.Write("t.kit", kOnePadKit);
  for (int count = 1; count <= 16; ++count) {
    const std::string out = folder.File("pack" + std::to_string(count));
    const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", out, "--layers", std::to_string(count), "--max-seconds", "0.001"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string xml = ReadText(out + "/drumkit.xml");
    std::vector<std::pair<float, float>> bounds;
    for (std::size_t at = 0; (at = xml.find("<min>", at)) != std::string::npos; ++at) {
      const std::size_t max = xml.find("<max>", at);
      bounds.emplace_back(std::strtof(xml.c_str() + at + 5, nullptr), std::strtof(xml.c_str() + max + 5, nullptr));
    }
    ASSERT_EQ(bounds.size(), static_cast<std::size_t>(count));
    for (int v = 1; v <= 127; ++v) {
      for (const float velocity : {static_cast<float>(v / 127.0), static_cast<float>(v) / 127.0f}) {
        std::vector<int> matching;
        for (std::size_t k = 0; k < bounds.size(); ++k)
          if (bounds[k].first <= velocity && velocity <= bounds[k].second) matching.push_back(static_cast<int>(k) + 1);
        const int named = (v * count - 1) / 127 + 1;  // K with floor(127 (K-1) / N) < v <= floor(127 K / N)
        EXPECT_EQ(matching, std::vector<int>{named}) << count << " layers, velocity " << v;
      }
    }
  }
}

// A pad that peaks above full scale at its level is halved, exactly, and
// its players are told to undo it; the others are not. So too for notes so
// long that they are written as they render and rendered again halved (a
// rendering thread holds 2^18 samples: the long cases end on either side).
TEST(Pack, AHotPadIsHalvedAndCompensated) {
  struct Case {
    const char* settings;
    std::map<int, int64_t> changes;
    const char* maxSeconds;
    std::size_t maxSamples;  // ceil(maxSeconds × 44100)
  };
  const Case cases[] = {
      {"Amp1:1=250 AmpLen1:1=8", {{4, 250}, {7, 8}}, "30", SIZE_MAX},
      {"Amp1:1=250 AmpWEnd1:1=254 AmpLen1:1=254", {{4, 250}, {6, 254}, {7, 254}}, "5.9443", 262144},
      {"Amp1:1=250 AmpWEnd1:1=254 AmpLen1:1=254", {{4, 250}, {6, 254}, {7, 254}}, "5.94433", 262145},
      {"Amp1:1=250 AmpWEnd1:1=254 AmpLen1:1=254", {{4, 250}, {6, 254}, {7, 254}}, "6.5", 286650},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " for " + c.maxSeconds + " s");
    ScratchFolder folder;
    folder.Write("t.kit", std::string("tobrin-kit 1\npad hot C1 ") + c.settings + " level 9.5\n");
    const ToolRun run =
        RunTool({"pack", folder.File("t.kit"), "-o", folder.File("pack"), "--layers", "4", "--max-seconds", c.maxSeconds});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const double gain = std::pow(10.0, 9.5 / 20.0);
    const auto regions = SfzRegions(ReadText(folder.File("pack/t.sfz")));
    const std::string xml = ReadText(folder.File("pack/drumkit.xml"));
    ASSERT_EQ(regions.size(), 4u);
    const int layerTop[] = {31, 63, 95, 127};
    int halvedLayers = 0;
    for (int k = 0; k < 4; ++k) {
      const SoundFileContent file = ReadSoundFile(folder.File("pack/hot-v" + std::to_string(k + 1) + ".wav"));
      const std::vector<float> note = HostNote(c.changes, 2 * layerTop[k], c.maxSamples);
      ASSERT_EQ(file.samples.size(), note.size());
      if (c.maxSamples != SIZE_MAX) {
        ASSERT_EQ(note.size(), c.maxSamples);
      }
      double soundingPeak = 0;
      for (float x : note)
        soundingPeak = std::max(soundingPeak, std::fabs(static_cast<float>(static_cast<double>(x) * gain)) / 32768.0);
      int h = 0;
      while (soundingPeak > std::ldexp(1.0, h)) ++h;
      halvedLayers += h > 0;
      if (h > 0) {
        EXPECT_GT(soundingPeak, std::ldexp(1.0, h - 1)) << "layer " << k + 1;
      }
      float peak = 0;
      for (std::size_t i = 0; i < note.size(); ++i) {
        peak = std::max(peak, std::fabs(file.samples[i]));
        ASSERT_TRUE(SameBits(std::ldexp(file.samples[i], 15 + h), static_cast<float>(static_cast<double>(note[i]) * gain)))
            << "layer " << k + 1 << " sample " << i;
      }
      EXPECT_LE(peak, 1.0f) << "layer " << k + 1;
      char volume[32];
      std::snprintf(volume, sizeof volume, "%.6f", 20.0 * std::log10(std::ldexp(1.0, h)));
      EXPECT_EQ(regions[static_cast<std::size_t>(k)].at("volume"), volume) << "layer " << k + 1;
      const std::size_t layer = xml.find("<filename>hot-v" + std::to_string(k + 1) + ".wav</filename>");
      const std::size_t layerGain = xml.find("<gain>", layer);
      EXPECT_EQ(std::stod(xml.substr(layerGain + 6)), std::ldexp(1.0, h)) << "layer " << k + 1;
      EXPECT_EQ(file.comment.find("halved") != std::string::npos, h > 0) << file.comment;
    }
    EXPECT_GE(halvedLayers, 1) << "the fixture should peak above full scale";
  }
}

// Text of the kit cannot break out of an SFZ comment or make the XML
// ill-formed: a kit file named with a newline, markup, a control byte and
// invalid UTF-8.
TEST(Pack, KitTextIsEscaped) {
  ScratchFolder folder;
  const std::string name = "x\n<region> sample=..\\..\\etc\\passwd key=60\n&\x01\xff\"'";
  folder.Write(name + ".kit", kOnePadKit);
  const ToolRun run = RunTool({"pack", folder.File(name + ".kit"), "-o", folder.File("pack"), "--layers", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto regions = SfzRegions(ReadText(folder.File("pack/" + name + ".sfz")));
  ASSERT_EQ(regions.size(), 2u);
  for (const auto& region : regions) EXPECT_EQ(region.at("key"), "36");
  const std::string command = std::string(TOBRIN_XMLLINT) + " --noout --schema " + TOBRIN_HYDROGEN_DRUMKIT_XSD + " " +
                              folder.File("pack/drumkit.xml") + " 2>" + folder.File("xmllint.log");
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(folder.File("xmllint.log"));
  EXPECT_NE(ReadText(folder.File("pack/drumkit.xml")).find("<name>x\\x0A&lt;region&gt;"), std::string::npos);
}

TEST(Pack, PadNamesAreAtMost64Bytes) {
  ScratchFolder folder;
  const std::string longest(64, 'a'), tooLong(65, 'a');
  folder.Write("ok.kit", "tobrin-kit 1\npad " + longest + " C1 AmpLen1:1=8\n");
  folder.Write("long.kit", "tobrin-kit 1\npad " + tooLong + " C1 AmpLen1:1=8\n");
  const ToolRun ok = RunTool({"pack", folder.File("ok.kit"), "-o", folder.File("pack"), "--layers", "1"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("pack/" + longest + "-v1.wav")));
  const ToolRun refused = RunTool({"pack", folder.File("long.kit"), "-o", folder.File("pack2"), "--layers", "1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("long.kit:2:5: pad name of 65 characters: at most 64"), std::string::npos) << refused.err;
}

// Runs the tool in the background; its process id.
pid_t StartTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{TOBRIN_TOOL_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// A signal while rendering leaves nothing behind and ends the tool by the
// signal; a temporary folder that a killed run left is removed by the next
// run, one of a live process is not.
TEST(Pack, InterruptsAndKilledRunsLeaveNothing) {
  ScratchFolder folder;
  folder.Write("long.kit", "tobrin-kit 1\npad drone C1 AmpLen1:1=254 AmpWEnd1:1=254\n");
  for (const int signal : {SIGINT, SIGTERM}) {
    const pid_t pid = StartTool({"pack", folder.File("long.kit"), "-o", folder.File("pack"), "--layers", "16", "--threads", "1",
                                 "--max-seconds", "3600"});
    ASSERT_GT(pid, 0);
    // Wait until the temporary folder exists: rendering has begun.
    const std::string prefix = ".pack.tobrin-" + std::to_string(pid) + ".";
    bool begun = false;
    for (int i = 0; i < 500 && !begun; ++i) {
      for (const std::string& entry : folder.Entries()) begun = begun || entry.rfind(prefix, 0) == 0;
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(begun);
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"long.kit"}) << "signal " << signal;
  }

  folder.Write("t.kit", kOnePadKit);
  const pid_t gone = StartTool({"--version"});
  ::waitpid(gone, nullptr, 0);
  const std::string stale = ".pack.tobrin-" + std::to_string(gone) + ".AbC123";
  const std::string live = ".pack.tobrin-" + std::to_string(::getpid()) + ".AbC123";
  const std::string other = ".other.tobrin-" + std::to_string(gone) + ".AbC123";
  for (const std::string& name : {stale, live, other}) {
    std::filesystem::create_directory(folder.File(name));
    folder.Write(name + "/pad-v1.wav", "half");
  }
  const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", folder.File("pack"), "--layers", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File(stale)));
  EXPECT_TRUE(std::filesystem::exists(folder.File(live)));
  EXPECT_TRUE(std::filesystem::exists(folder.File(other)));
}

// A write that fails names the file as it would be in the pack and the
// system's reason, and leaves nothing behind. The failure: a file size
// limit (sh's ulimit -f, in 512-byte blocks) with SIGXFSZ ignored.
TEST(Pack, WriteErrorsNameTheFileAndTheReason) {
  struct Case {
    int blocks;
    const char* maxSeconds;
    const char* failing;
  };
  for (const Case& c : {Case{1, "0.001", "t.sfz"}, Case{3, "0.001", "drumkit.xml"}, Case{2, "0.01", "hit-v1.wav"}}) {
    ScratchFolder folder;
    folder.Write("t.kit", kOnePadKit);
    const std::string command = "trap '' XFSZ; ulimit -f " + std::to_string(c.blocks) + "; exec '" + TOBRIN_TOOL_PATH +
                                "' pack '" + folder.File("t.kit") + "' -o '" + folder.File("pack") +
                                "' --layers 1 --max-seconds " + c.maxSeconds + " 2>'" + folder.File("err") + "' >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.failing << ": " << status;
    EXPECT_EQ(ReadText(folder.File("err")), "tobrin: cannot write '" + folder.File("pack/") + c.failing + "': File too large\n");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"err", "t.kit"})) << c.failing;
  }
}

// Each file goes to disk as it renders: a pack of 8 layers × 30 s (42 MB
// of samples) takes little more memory than one of half-second samples
// (the margin is for sanitizers' allocators). The short pack runs before
// and after the long one: a child's peak as the kernel reports it includes
// the test process's own peak before the tool starts, which grows as the
// test runs under a sanitizer.
TEST(Pack, MemoryStaysFlatWhateverTheLength) {
  ScratchFolder folder;
  folder.Write("long.kit", "tobrin-kit 1\npad drone C1 AmpLen1:1=254 AmpWEnd1:1=254\n");
  long peak[3] = {0, 0, 0};
  const char* seconds[3] = {"0.5", "30", "0.5"};
  for (int i = 0; i < 3; ++i) {
    const ToolRun run = RunTool({"pack", folder.File("long.kit"), "-o", folder.File("pack" + std::to_string(i)), "--layers",
                                 "8", "--threads", "4", "--max-seconds", seconds[i]});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    peak[i] = run.maxResidentKilobytes;
  }
  EXPECT_EQ(ReadSoundFile(folder.File("pack1/drone-v8.wav")).samples.size(), 30u * 44100u);
  const long shortPeak = std::max(peak[0], peak[2]);
  // AddressSanitizer's allocator keeps freed memory back, so its peak says
  // more of it than of the tool.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "peaks under AddressSanitizer: " << peak[0] << ", " << peak[1] << ", " << peak[2] << " kilobytes";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "peaks under AddressSanitizer: " << peak[0] << ", " << peak[1] << ", " << peak[2] << " kilobytes";
#endif
#endif
  EXPECT_LT(peak[1], shortPeak + 16 * 1024)
      << "kilobytes: " << peak[0] << " and " << peak[2] << " for 0.5 s, " << peak[1] << " for 30 s";
}

// A target where nothing can be written (sysfs refuses new folders) fails
// before anything is rendered: here 16 drones of an hour (10 GB of samples
// had they been held).
TEST(Pack, AnUnwritableTargetFailsBeforeRendering) {
  ScratchFolder folder;
  folder.Write("long.kit", "tobrin-kit 1\npad drone C1 AmpLen1:1=254 AmpWEnd1:1=254\n");
  const ToolRun run =
      RunTool({"pack", folder.File("long.kit"), "-o", "/sys/tobrin-pack", "--layers", "16", "--max-seconds", "3600"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("tobrin: cannot write the pack to '/sys/tobrin-pack': ", 0), 0u) << run.err;
  EXPECT_LT(run.maxResidentKilobytes, 100 * 1024);
  EXPECT_FALSE(std::filesystem::exists("/sys/tobrin-pack"));
}

}  // namespace
}  // namespace tobrin_test
