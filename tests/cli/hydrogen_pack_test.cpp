// A pack played by Hydrogen: a one-bar song for the exported kit, rendered
// headless by Debian's h2cli, must hold each pad's layer sample exactly
// where the song puts it.
//
// Tolerance: the samples are 44100 Hz like the song's export, so Hydrogen
// plays them unresampled; what it changes is its 32-bit integer output
// (steps of 2^-31) and its pan law (the pad's level is in the samples). So
// each hit must start on its exact frame, its fitted gain must be the pan
// law's within 1e-6, and no sample may differ
// from that scaled sample by more than 1e-6 of full scale; between hits the
// output is silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "pack_fixture.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

constexpr int kFramesPerTick = 441;  // 44100 × 60 / (125 BPM × 48 ticks per beat)
constexpr int kHitTicks[] = {0, 48, 96, 144};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct SongNote {
  int tick;
  int instrument;
  double velocity;  // 0..1, written as the float Hydrogen holds
};

// The song: the kit's instruments as Hydrogen stores them in a song (each
// naming its drumkit `kitName`), and one bar of `notes`.
std::string Song(const std::string& drumkitXml, const std::string& kitName, const std::vector<SongNote>& hits) {
  const std::string open = "<instrumentList>", close = "</instrumentList>";
  const std::size_t from = drumkitXml.find(open) + open.size();
  std::string instruments = drumkitXml.substr(from, drumkitXml.find(close) - from);
  for (std::size_t at = 0; (at = instruments.find("<instrument>", at)) != std::string::npos;) {
    at += std::string("<instrument>").size();
    instruments.insert(at, "\n   <drumkit>" + kitName + "</drumkit>\n   <drumkitLookup>0</drumkitLookup>");
  }
  std::string notes;
  for (const SongNote& hit : hits) {
    char velocity[32];
    std::snprintf(velocity, sizeof velocity, "%.9g", static_cast<double>(static_cast<float>(hit.velocity)));
    notes += "    <note>\n     <position>" + std::to_string(hit.tick) +
             "</position>\n     <leadlag>0</leadlag>\n     <velocity>" + velocity +
             "</velocity>\n     <pan>0</pan>\n     <pitch>0</pitch>\n     <probability>1</probability>\n"
             "     <key>C0</key>\n     <length>-1</length>\n     <instrument>" + std::to_string(hit.instrument) +
             "</instrument>\n     <note_off>false</note_off>\n    </note>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<song>\n <version>1.2.0</version>\n <bpm>125</bpm>\n"
         " <volume>1</volume>\n <name>pack check</name>\n <loopEnabled>false</loopEnabled>\n <mode>song</mode>\n"
         " <pan_law_type>RATIO_STRAIGHT_POLYGONAL</pan_law_type>\n <humanize_time>0</humanize_time>\n"
         " <humanize_velocity>0</humanize_velocity>\n <swing_factor>0</swing_factor>\n"
         " <componentList>\n  <drumkitComponent>\n   <id>0</id>\n   <name>Main</name>\n   <volume>1</volume>\n"
         "  </drumkitComponent>\n </componentList>\n <instrumentList>" + instruments + "</instrumentList>\n"
         " <patternList>\n  <pattern>\n   <name>bar</name>\n   <size>192</size>\n   <denominator>4</denominator>\n"
         "   <noteList>\n" + notes + "   </noteList>\n  </pattern>\n </patternList>\n <virtualPatternList/>\n"
         " <patternSequence>\n  <group>\n   <patternID>bar</patternID>\n  </group>\n </patternSequence>\n</song>\n";
}

// Packs `kit` as Hydrogen's drum kit `kitName` under a home folder of its
// own, renders `hits` with h2cli and returns the stereo output.
SoundFileContent PlayWithH2cli(const ScratchFolder& folder, const std::string& kit, const std::string& kitName,
                               const std::vector<std::string>& packOptions, const std::vector<SongNote>& hits) {
  folder.Write(kitName + ".kit", kit);
  const std::string home = folder.File("home");
  std::filesystem::create_directories(home + "/.hydrogen/data/drumkits");
  const std::string kitFolder = home + "/.hydrogen/data/drumkits/" + kitName;
  std::vector<std::string> arguments{"pack", folder.File(kitName + ".kit"), "-o", kitFolder};
  arguments.insert(arguments.end(), packOptions.begin(), packOptions.end());
  const ToolRun pack = RunTool(arguments);
  EXPECT_EQ(pack.exitCode, 0) << pack.err;
  folder.Write("check.h2song", Song(ReadText(kitFolder + "/drumkit.xml"), kitName, hits));

  // Headless: no JACK server is started, ALSA falls back to Hydrogen's null driver.
  const std::string command = "HOME='" + home + "' JACK_NO_START_SERVER=1 " + TOBRIN_H2CLI + " -d alsa -s '" +
                              folder.File("check.h2song") + "' -o '" + folder.File("out.wav") +
                              "' -r 44100 -b 32 >'" + folder.File("h2cli.log") + "' 2>&1 </dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(folder.File("h2cli.log"));
  SoundFileContent out = ReadSoundFile(folder.File("out.wav"));
  EXPECT_EQ(out.channels, 2);
  EXPECT_EQ(out.sampleRate, 44100);
  return out;
}

TEST(HydrogenPack, H2cliPlaysEachLayerSampleOnItsFrame) {
  ScratchFolder folder;
  // Pad p is hit once at kHitTicks[p] with a velocity in the middle of layer p + 1 of 4.
  std::vector<SongNote> hits;
  for (int p = 0; p < 4; ++p) {
    const int low = 127 * p / 4 + 1, high = 127 * (p + 1) / 4;
    hits.push_back({kHitTicks[p], p, (low + high) / 2.0 / 127.0});
  }
  const SoundFileContent out = PlayWithH2cli(folder, kPackTestKit, "t", {}, hits);
  ASSERT_FALSE(HasFailure());
  const std::string kitFolder = folder.File("home/.hydrogen/data/drumkits/t");
  const std::size_t frames = out.samples.size() / 2;
  auto channel = [&out, frames](int c, std::size_t frame) {
    return frame < frames ? static_cast<double>(out.samples[2 * frame + static_cast<std::size_t>(c)]) : 0.0;
  };

  std::vector<bool> covered(frames, false);
  for (int p = 0; p < 4; ++p) {
    const PackTestPad& pad = PackTestPads()[static_cast<std::size_t>(p)];
    const SoundFileContent sample = ReadSoundFile(kitFolder + "/" + pad.name + "-v" + std::to_string(p + 1) + ".wav");
    const auto& s = sample.samples;
    const std::size_t start = static_cast<std::size_t>(kHitTicks[p] * kFramesPerTick);
    ASSERT_LT(start + s.size(), frames) << pad.name;

    // Where the hit lands: the offset (within ±256 frames) that best matches.
    int bestOffset = 0;
    double bestScore = -1;
    for (int offset = -256; offset <= 256; ++offset) {
      if (static_cast<int>(start) + offset < 0) continue;
      double score = 0;
      for (std::size_t i = 0; i < s.size(); ++i)
        score += channel(1, static_cast<std::size_t>(static_cast<int>(start + i) + offset)) * s[i];
      if (score > bestScore) bestScore = score, bestOffset = offset;
    }
    EXPECT_EQ(bestOffset, 0) << pad.name;

    double energy = 0;
    for (float x : s) energy += static_cast<double>(x) * x;
    const double panGains[2] = {pad.pan > 0 ? 1.0 - pad.pan : 1.0, pad.pan < 0 ? 1.0 + pad.pan : 1.0};
    for (int c = 0; c < 2; ++c) {
      double dot = 0;
      for (std::size_t i = 0; i < s.size(); ++i) dot += channel(c, start + i) * s[i];
      const double gain = dot / energy, expected = panGains[c];
      double residual = 0;
      for (std::size_t i = 0; i < s.size(); ++i)
        residual = std::max(residual, std::fabs(channel(c, start + i) - expected * s[i]));
      EXPECT_NEAR(gain, expected, 1e-6) << pad.name << " channel " << c;
      EXPECT_LE(residual, 1e-6) << pad.name << " channel " << c;
      std::printf("h2cli %-5s layer %d channel %c: offset %d frames, gain %.9f (expected %.9f), largest difference %.3g\n",
                  pad.name.c_str(), p + 1, c == 0 ? 'L' : 'R', bestOffset, gain, expected, residual);
    }
    for (std::size_t i = 0; i < s.size(); ++i) covered[start + i] = true;
  }
  std::size_t loudOutside = 0;
  for (std::size_t f = 0; f < frames; ++f)
    if (!covered[f] && (channel(0, f) != 0.0 || channel(1, f) != 0.0)) ++loudOutside;
  EXPECT_EQ(loudOutside, 0u) << "frames that sound between the hits";
}

// Cuts as Hydrogen plays them: a hit of a choke group's pad (mute group),
// and a second hit of the same pad (stop note), each end the sounding note
// within the release that the kit names, and the cutting note then sounds
// alone. Hydrogen starts the fade somewhat before the note (here 171 frames
// for the mute group, 15 for the stop note), which no kit file can change.
TEST(HydrogenPack, H2cliCutsChokedAndRestruckPadsWithinFiveMilliseconds) {
  constexpr char kKit[] =
      "tobrin-kit 1\n"
      "pad drone C1 F1=200 Amp1:1=90 AmpLen1:1=200 choke g\n"
      "pad cutter D1 F1=900 Amp1:1=90 AmpLen1:1=60 choke g\n"
      "pad again E1 F1=300 Amp1:1=90 AmpLen1:1=200\n";  // all within full scale: no layer gain
  constexpr int kCutTick = 12, kFirstTick = 132, kSecondTick = 144;
  ScratchFolder folder;
  const SoundFileContent out = PlayWithH2cli(folder, kKit, "cuts", {"--layers", "1"},
                                             {{0, 0, 1.0}, {kCutTick, 1, 1.0}, {kFirstTick, 2, 1.0}, {kSecondTick, 2, 1.0}});
  ASSERT_FALSE(HasFailure());
  const std::string kitFolder = folder.File("home/.hydrogen/data/drumkits/cuts");
  const std::vector<float> drone = ReadSoundFile(kitFolder + "/drone-v1.wav").samples;
  const std::vector<float> cutter = ReadSoundFile(kitFolder + "/cutter-v1.wav").samples;
  const std::vector<float> again = ReadSoundFile(kitFolder + "/again-v1.wav").samples;
  const std::size_t frames = out.samples.size() / 2;
  const auto left = [&out, frames](std::ptrdiff_t f) {
    return f >= 0 && static_cast<std::size_t>(f) < frames ? static_cast<double>(out.samples[2 * static_cast<std::size_t>(f)]) : 0.0;
  };
  const auto at = [](const std::vector<float>& s, std::ptrdiff_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < s.size() ? static_cast<double>(s[static_cast<std::size_t>(i)]) : 0.0;
  };
  // The kit's release is 221 frames (5 ms); h2cli's fade, measured down to
  // 1e-6, lasts about 255 (its curve's tail), against 1000 with Hydrogen's
  // default release.
  constexpr std::ptrdiff_t kFade = 300;

  // `first` sounds from `firstStart`, `second` from `cut`: the frames from
  // where `first` starts to fade to where it is silent.
  const auto cutSpan = [&](const std::vector<float>& first, std::ptrdiff_t firstStart, const std::vector<float>& second,
                           std::ptrdiff_t cut) {
    ASSERT_GT(first.size(), static_cast<std::size_t>(cut - firstStart + 4000)) << "the first note must outlast the cut";
    std::ptrdiff_t fadeFrom = -1, lastHeard = -1;
    for (std::ptrdiff_t f = cut - 3000; f < cut + 3000; ++f) {
      const double rest = left(f) - at(second, f - cut);  // what remains of the first note
      if (fadeFrom < 0 && std::fabs(rest - at(first, f - firstStart)) > 1e-6) fadeFrom = f;
      if (std::fabs(rest) > 1e-6) lastHeard = f;
    }
    std::printf("h2cli cut at frame %td: the first note fades from %td to %td (%td frames)\n", cut, fadeFrom - cut,
                lastHeard - cut, lastHeard + 1 - fadeFrom);
    EXPECT_GT(fadeFrom, cut - 1000) << "the first note sounds whole until shortly before the cut";
    EXPECT_LE(lastHeard + 1 - fadeFrom, kFade) << "the fade lasts the release";
    EXPECT_LT(lastHeard, cut + kFade) << "the first note is gone a release after the cut";
    double residual = 0;
    for (std::ptrdiff_t f = cut + kFade; f < cut + static_cast<std::ptrdiff_t>(second.size()); ++f)
      residual = std::max(residual, std::fabs(left(f) - at(second, f - cut)));
    EXPECT_LE(residual, 1e-6) << "the cutting note sounds alone";
  };
  cutSpan(drone, 0, cutter, kCutTick * kFramesPerTick);
  cutSpan(again, kFirstTick * kFramesPerTick, again, kSecondTick * kFramesPerTick);
}

// h2cli plays the layer the README names at the velocities on either side
// of a layer boundary (MIDI velocity / 127 as a float), among them those
// that six-decimal bounds put on the wrong layer (31 and 95 of 4 layers,
// 84 of 3).
TEST(HydrogenPack, H2cliPlaysTheNamedLayerOnBothSidesOfABoundary) {
  struct Case {
    int layers;
    int velocities[4];
    int named[4];
  };
  for (const Case& c : {Case{4, {31, 32, 95, 96}, {1, 2, 3, 4}}, Case{3, {42, 43, 84, 85}, {1, 2, 2, 3}}}) {
    ScratchFolder folder;
    std::vector<SongNote> hits;
    for (int i = 0; i < 4; ++i) hits.push_back({kHitTicks[i], 0, c.velocities[i] / 127.0});
    const SoundFileContent out = PlayWithH2cli(folder, "tobrin-kit 1\npad hit C1 Amp1:1=100 AmpLen1:1=8\n", "edge",
                                               {"--layers", std::to_string(c.layers)}, hits);
    ASSERT_FALSE(HasFailure());
    for (int i = 0; i < 4; ++i) {
      const std::size_t start = static_cast<std::size_t>(kHitTicks[i] * kFramesPerTick);
      int played = 0;
      for (int k = 1; k <= c.layers; ++k) {
        const std::vector<float> sample =
            ReadSoundFile(folder.File("home/.hydrogen/data/drumkits/edge/hit-v" + std::to_string(k) + ".wav")).samples;
        double residual = 0;
        for (std::size_t f = 0; f < sample.size(); ++f) {
          const std::size_t at = 2 * (start + f);
          const double heard = at < out.samples.size() ? static_cast<double>(out.samples[at]) : 0.0;
          residual = std::max(residual, std::fabs(heard - static_cast<double>(sample[f])));
        }
        if (residual <= 1e-6) played = k;
      }
      EXPECT_EQ(played, c.named[i]) << c.layers << " layers, velocity " << c.velocities[i];
    }
  }
}

}  // namespace
}  // namespace tobrin_test
