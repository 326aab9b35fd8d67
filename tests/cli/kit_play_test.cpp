// Patterns on a kit: pads play their machine's samples at the pad's level,
// and a pad of a choke group cuts the others with a 5 ms fade.
#include <gtest/gtest.h>

#include <cmath>

#include "host_rendering.h"
#include "tool_runner.h"

namespace tobrin_test {
namespace {

constexpr std::size_t kTick = 22050;  // 120 BPM, one tick per beat
constexpr std::size_t kFade = 221;

TEST(KitPlay, PadsAtTheirLevelAndChokesWithAFade) {
  ScratchFolder folder;
  folder.Write("k.kit",
               "tobrin-kit 1\n"
               "pad plain C1\n"
               "pad quiet D1 F1=90 level -6\n"
               "pad open  Bb1 choke hats\n"
               "pad closed Gb1 F1=200 choke hats\n");
  folder.Write("p.pattern",
               "tobrin-pattern 1\ntempo 120\nticks-per-beat 1\nkit k.kit\n"
               "0 plain x\n"
               "4 quiet x\n"
               "8 open x\n"
               "9 closed 100\n");
  const ToolRun run = RunTool({"play", folder.File("p.pattern"), "-o", folder.File("p.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<float> file = ReadSoundFile(folder.File("p.wav")).samples;
  const std::vector<float> kick = HostNote({}, 128);
  const std::vector<float> low = HostNote({{1, 90}}, 128);
  const std::vector<float> high = HostNote({{1, 200}}, 100);
  ASSERT_LT(kick.size(), 4 * kTick);
  ASSERT_LT(low.size(), 4 * kTick);
  ASSERT_GT(kick.size(), kTick + kFade);
  const double quietGain = std::pow(10.0, -6.0 / 20.0);

  auto at = [&file](std::size_t i) { return i < file.size() ? file[i] * 32768.0f : 0.0f; };
  auto sample = [](const std::vector<float>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0f; };
  // A pad at 0 dB is the machine's note bit for bit.
  for (std::size_t i = 0; i < 4 * kTick; ++i) ASSERT_TRUE(SameBits(at(i), sample(kick, i))) << i;
  for (std::size_t i = 0; i < 4 * kTick; ++i)
    ASSERT_TRUE(SameBits(at(4 * kTick + i), static_cast<float>(static_cast<double>(sample(low, i)) * quietGain))) << i;
  // The open pad sounds for one tick, then fades out under the closed one.
  for (std::size_t i = 0; i < kTick; ++i) ASSERT_TRUE(SameBits(at(8 * kTick + i), sample(kick, i))) << i;
  for (std::size_t i = 0; i < kFade; ++i) {
    const double fade = static_cast<double>(kFade - 1 - i) / static_cast<double>(kFade);
    const float faded = static_cast<float>(static_cast<double>(kick[kTick + i]) * fade);
    ASSERT_TRUE(SameBits(at(9 * kTick + i), faded + high[i])) << i;
  }
  for (std::size_t i = kFade; i < high.size() + 256; ++i)
    ASSERT_TRUE(SameBits(at(9 * kTick + i), sample(high, i))) << i;
}

}  // namespace
}  // namespace tobrin_test
