// `tobrin pack`: every pad at every velocity layer is the machine's note
// bit for bit, the SFZ file maps exactly those samples, the Hydrogen kit
// is what Hydrogen's schema allows, and the thread count changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Pack, TheThreadCountChangesNoByte) {
  ScratchFolder folder;
  folder.Write("t.kit", kPackTestKit);
  for (const char* threads : {"1", "7"}) {
    const ToolRun run = RunTool({"pack", folder.File("t.kit"), "-o", folder.File(std::string("pack") + threads), "--threads", threads});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.File("pack1"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(ReadText(entry.path().string()), ReadText(folder.File("pack7/" + name))) << name;
    ++files;
  }
  EXPECT_EQ(files, 4u * 4u + 2u);
}

TEST(Pack, ShippedKitsPack) {
  for (const char* kit : {"classic-electronic", "metal-noise"}) {
    ScratchFolder folder;
    const ToolRun run = RunTool({"pack", kit, "-o", folder.File("pack"), "--layers", "1"});
    ASSERT_EQ(run.exitCode, 0) << kit << ": " << run.err;
    EXPECT_EQ(run.err, "") << kit;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.File(std::string("pack/") + kit + ".sfz"))) << kit;
  }
}

}  // namespace
}  // namespace tobrin_test
