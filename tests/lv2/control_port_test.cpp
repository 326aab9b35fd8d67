// Every control input port of both instruments, fed NaN and the two
// infinities while notes play, at the machine's rate and through the rate
// converter: the output stays finite and equals the output for the value
// the port maps it to (NaN: the port's default; an infinity: the nearer end
// of its range), and after the port is set back the sound is as if the bad
// value had never come.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/lv2/kit_host.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The value a port maps `bad` to, from its range in the Turtle.
float MappedValue(float bad, float minimum, float maximum, float fallback) {
  if (std::isnan(bad)) return fallback;
  return bad > 0 ? maximum : minimum;
}

// Position of the first sample that differs (bits), or -1.
template <typename Samples>
int64_t FirstDifference(const Samples& a, const Samples& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int64_t>(i);
  return -1;
}

int64_t FirstNonFinite(const std::vector<float>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (!std::isfinite(samples[i])) return static_cast<int64_t>(i);
  return -1;
}

struct PortRanges {
  std::vector<float> minimum, maximum, fallback;
};

PortRanges RangesOf(const LilvPlugin* plugin) {
  PortRanges ranges;
  const uint32_t count = lilv_plugin_get_num_ports(plugin);
  ranges.minimum.resize(count);
  ranges.maximum.resize(count);
  ranges.fallback.resize(count);
  lilv_plugin_get_port_ranges_float(plugin, ranges.minimum.data(), ranges.maximum.data(), ranges.fallback.data());
  return ranges;
}

const float kBadValues[] = {kNaN, kInf, -kInf};
const double kRates[] = {44100.0, 48000.0};

// The single-sound instrument: a note plays while one port holds the bad
// value, then a second note after the port is back at its default.
TEST(NonFiniteControlValues, SingleInstrumentMapsThemOnEveryPort) {
  const PortRanges ranges = RangesOf(PluginWorld::Get().Plugin());
  for (const double rate : kRates) {
    for (std::size_t port = lv2::kFirstControlPort; port < lv2::kPortCount; ++port) {
      if (port == lv2::kLatencyPort) continue;
      for (const float bad : kBadValues) {
        const float mapped = MappedValue(bad, ranges.minimum[port], ranges.maximum[port], ranges.fallback[port]);
        std::vector<float> outputs[2];
        for (int run = 0; run < 2; ++run) {
          PluginRunner runner(rate);
          ASSERT_TRUE(runner.Valid());
          float& value = port == lv2::kLevelPort ? runner.Level() : runner.Controls()[port - lv2::kFirstControlPort];
          value = run == 0 ? bad : mapped;
          outputs[run] = runner.Run(4000, 256, {NoteOn(10, 100)});
          value = ranges.fallback[port];
          const std::vector<float> after = runner.Run(4000, 256, {NoteOn(100, 100)});
          outputs[run].insert(outputs[run].end(), after.begin(), after.end());
        }
        EXPECT_EQ(FirstNonFinite(outputs[0]), -1) << "port " << port << " = " << bad << " at " << rate;
        EXPECT_EQ(FirstDifference(outputs[0], outputs[1]), -1)
            << "port " << port << " = " << bad << " against " << mapped << " at " << rate;
      }
    }
  }
}

// A kit with a sounding pad behind every level and pan port.
std::string SixteenPadKit() {
  std::string text = "tobrin-kit 1\n";
  for (int p = 0; p < 16; ++p)
    text += "pad p" + std::to_string(p) + " " + std::to_string(36 + p) + " F1=" + std::to_string(200 + 40 * p) +
            " AmpLen1:1=20 level -3 pan 0.25\n";
  return text;
}

std::vector<MidiAt> EveryPad(int64_t frame) {
  std::vector<MidiAt> notes;
  for (int p = 0; p < 16; ++p) notes.push_back(NoteOn(frame, 100, static_cast<uint8_t>(36 + p)));
  return notes;
}

// Every output of the kit instrument, one after the other.
std::vector<float> Joined(const KitAudio& audio) {
  std::vector<float> all = audio.left;
  all.insert(all.end(), audio.right.begin(), audio.right.end());
  for (const auto& pad : audio.pads) all.insert(all.end(), pad.begin(), pad.end());
  return all;
}

TEST(NonFiniteControlValues, KitInstrumentMapsThemOnEveryPort) {
  KitFiles files;
  const std::string kit = files.Write("sixteen.kit", SixteenPadKit());
  const PortRanges ranges = RangesOf(KitPlugin());
  for (const double rate : kRates) {
    for (uint32_t port = lv2::kKitFirstLevelPort; port < lv2::kKitLatencyPort; ++port) {
      const bool level = port < lv2::kKitFirstPanPort;
      const std::size_t pad = (port - lv2::kKitFirstLevelPort) % lv2::kKitPads;
      for (const float bad : kBadValues) {
        const float mapped = MappedValue(bad, ranges.minimum[port], ranges.maximum[port], ranges.fallback[port]);
        std::vector<float> outputs[2];
        for (int run = 0; run < 2; ++run) {
          KitRunner runner(rate);
          ASSERT_TRUE(runner.Valid());
          Load(runner, kit);
          float& value = level ? runner.Levels()[pad] : runner.Pans()[pad];
          value = run == 0 ? bad : mapped;
          outputs[run] = Joined(runner.Run(3000, 256, EveryPad(10)));
          value = ranges.fallback[port];
          const std::vector<float> after = Joined(runner.Run(3000, 256, EveryPad(100)));
          outputs[run].insert(outputs[run].end(), after.begin(), after.end());
          EXPECT_EQ(runner.AllocationsInRun(), 0u);
        }
        EXPECT_EQ(FirstNonFinite(outputs[0]), -1) << "port " << port << " = " << bad << " at " << rate;
        EXPECT_EQ(FirstDifference(outputs[0], outputs[1]), -1)
            << "port " << port << " = " << bad << " against " << mapped << " at " << rate;
      }
    }
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
