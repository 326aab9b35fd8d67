// The stereo kit in a real host: Ardour 7 (Debian 12's ardour), headless.
// ardour7-lua builds a session with the kit as a MIDI track's instrument
// and a region of notes (tests/lv2/data/ardour_session.lua), and
// ardour7-export exports it eight times: every export succeeds and holds,
// bit for bit, what the plugin renders through lilv for the same notes.
// The session runs at the machine's 44100 Hz: at other rates the
// converter's phase depends on how long Ardour ran the plugin before the
// export, so the samples are the same sound but not the same bits.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/kit_variant.h"
#include "tests/lv2/kit_host.h"

namespace tobrin::lv2_test {
namespace {

// A command's exit status and what it wrote (both streams).
struct CommandResult {
  int status = -1;
  std::string output;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Stereo {
  int rate = 0;
  std::vector<float> left, right;
};

// A two-channel sound file's samples; empty on any error.
Stereo ReadStereo(const std::string& path) {
  Stereo sound;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return sound;
  if (info.channels == 2) {
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    if (sf_readf_float(file, frames.data(), info.frames) == info.frames) {
      sound.rate = info.samplerate;
      for (std::size_t i = 0; i < frames.size(); i += 2) {
        sound.left.push_back(frames[i]);
        sound.right.push_back(frames[i + 1]);
      }
    }
  }
  sf_close(file);
  return sound;
}

constexpr int kRate = 44100;
constexpr int kSeconds = 3;
constexpr int kExports = 8;
constexpr int kTicksPerBeat = 1920, kFramesPerBeat = kRate / 2;  // the session's 120 beats per minute
// The notes of the region: the start kit's kick, snare, closed and open hat.
struct RegionNote {
  int tick;
  uint8_t note, velocity;
};
constexpr RegionNote kNotes[] = {{0, 36, 100}, {960, 38, 90}, {1920, 42, 110}, {2880, 46, 64}, {3840, 36, 127}};

TEST(ArdourExport, TheStereoKitExportsEightTimesAsLilvRendersIt) {
  const std::string lua = TOBRIN_ARDOUR_LUA, exporter = TOBRIN_ARDOUR_EXPORT;
  if (lua.empty() || exporter.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "ardour7-lua and ardour7-export are missing (scripts/install-deps test)";
    GTEST_SKIP() << "no ardour7-lua or ardour7-export (Debian package ardour): the Ardour export is not tested";
  }
  KitFiles files;
  const std::string marker = files.Write("folder", "");
  const std::string folder = marker.substr(0, marker.rfind('/'));
  // Ardour's configuration and caches in the scratch folder, not the user's.
  const std::string environment = "env LV2_PATH=" + Quoted(TOBRIN_LV2_PATH) + " HOME=" + Quoted(folder) +
                                  " XDG_CONFIG_HOME=" + Quoted(folder + "/config") +
                                  " XDG_CACHE_HOME=" + Quoted(folder + "/cache") + " ";
  const std::string session = folder + "/kit";
  std::string build = "timeout 120 " + environment + Quoted(lua) + " " +
                      Quoted(std::string(TOBRIN_SOURCE_DIR) + "/tests/lv2/data/ardour_session.lua") + " " +
                      Quoted(session) + " " + lv2::kStereoKitVariant.uri + " " + std::to_string(kRate) + " " +
                      std::to_string(kSeconds);
  for (const RegionNote& n : kNotes)
    build += " " + std::to_string(n.tick) + ":" + std::to_string(n.note) + ":" + std::to_string(n.velocity);
  const CommandResult built = RunCommand(build);
  ASSERT_EQ(built.status, 0) << build << "\n" << built.output;
  // The saved session holds the instrument and the region.
  const std::string saved = RunCommand("cat " + Quoted(session + "/kit.ardour")).output;
  ASSERT_NE(saved.find(std::string("unique-id=\"") + lv2::kStereoKitVariant.uri + "\""), std::string::npos) << saved;
  ASSERT_NE(saved.find("<Region name=\"notes\""), std::string::npos) << built.output;

  // The same notes through lilv, note-offs a quarter beat later (ignored by the kit).
  KitRunner reference(kRate, false, lv2::kStereoKitVariant);
  ASSERT_TRUE(reference.Valid());
  std::vector<MidiAt> events;
  for (const RegionNote& n : kNotes) {
    const int64_t frame = static_cast<int64_t>(n.tick) * kFramesPerBeat / kTicksPerBeat;
    events.push_back(NoteOn(frame, n.velocity, n.note));
    events.push_back(NoteOff(frame + kFramesPerBeat / 4, n.note));
  }
  std::sort(events.begin(), events.end(), [](const MidiAt& a, const MidiAt& b) { return a.frame < b.frame; });
  const KitAudio expected = reference.Run(kSeconds * kRate + 64, 1024, events);
  const auto latency = static_cast<std::size_t>(reference.Latency());  // 0 at 44100 Hz; Ardour compensates it

  const std::size_t frames = static_cast<std::size_t>(kSeconds) * kRate;

  for (int run = 0; run < kExports; ++run) {
    SCOPED_TRACE("export " + std::to_string(run + 1) + " of " + std::to_string(kExports));
    const std::string wav = folder + "/export-" + std::to_string(run) + ".wav";
    const std::string command =
        "timeout 120 " + environment + Quoted(exporter) + " -b float -o " + Quoted(wav) + " " + Quoted(session) + " kit";
    const CommandResult exported = RunCommand(command);
    ASSERT_EQ(exported.status, 0) << command << "\n" << exported.output;
    const Stereo sound = ReadStereo(wav);
    ASSERT_EQ(sound.rate, kRate) << exported.output;
    ASSERT_EQ(sound.left.size(), frames);
    float peak = 0.0f;
    for (const float s : sound.left) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.05f) << "the export is silent:\n" << exported.output;
    std::size_t different = 0, first = frames;
    for (std::size_t i = 0; i < frames; ++i) {
      const bool same = std::memcmp(&sound.left[i], &expected.left[i + latency], sizeof(float)) == 0 &&
                        std::memcmp(&sound.right[i], &expected.right[i + latency], sizeof(float)) == 0;
      if (!same && different++ == 0) first = i;
    }
    EXPECT_EQ(different, 0u) << "frames unlike the lilv render, the first at " << first << ": "
                             << (first < frames ? sound.left[first] : 0.0f) << " against "
                             << (first < frames ? expected.left[first + latency] : 0.0f);
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
