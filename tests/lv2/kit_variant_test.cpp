// The two kit instruments, Tobrin Kit (18 outputs) and Tobrin Kit Stereo
// (the mix alone), are one kit player over two port layouts: the same kit,
// notes, chokes, moved level and pan ports, kit swaps and halts give the
// same mix bit for bit at any rate and block size, a state saved by one
// plays the same kit in the other, and each plugin's Turtle ports are its
// layout's, index for index.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/kit_variant.h"
#include "tests/lv2/kit_host.h"

namespace tobrin::lv2_test {
namespace {

constexpr char kChokeKit[] =
    "tobrin-kit 1\n"
    "pad a      C1   F1=200 AmpLen1:1=30\n"
    "pad b      D1   F1=500 AmpLen1:1=25 level -6 pan 0.5\n"
    "pad open   Bb1  F1=800 AmpLen1:1=40 choke hats\n"
    "pad closed Gb1  F1=1200 AmpLen1:1=20 choke hats\n";
constexpr char kSwapKit[] = "tobrin-kit 1\npad z C1 F1=300 AmpLen1:1=24 pan -0.75\npad y D1 F2=90 Amp1:2=200\n";

// The first frame where two sample runs differ bit for bit, or -1.
int64_t FirstBitDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int64_t>(i);
  return -1;
}

float Peak(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (const float s : samples) peak = std::max(peak, std::abs(s));
  return peak;
}

// One session played on `runner`: a kit loaded, notes on every pad with a
// choke, a pad's level and another's pan moved, a kit swapped in while
// notes ring, All Notes Off, and a note after it. Returns the mix, left
// then right.
std::vector<float> PlaySession(KitRunner& runner, const std::string& kit, const std::string& swap, uint32_t block) {
  Load(runner, kit);
  std::vector<float> mix;
  const auto keep = [&mix](const KitAudio& audio) {
    mix.insert(mix.end(), audio.left.begin(), audio.left.end());
    mix.insert(mix.end(), audio.right.begin(), audio.right.end());
  };
  keep(runner.Run(6000, block, {NoteOn(0, 100, 36), NoteOn(7, 64, 38), NoteOn(1000, 127, 46), NoteOn(3001, 90, 42)}));
  runner.Levels()[1] = -12.5f;  // pad b
  runner.Pans()[0] = 0.3f;      // pad a
  keep(runner.Run(5000, block, {NoteOn(11, 100, 38), NoteOn(2500, 80, 36), NoteOn(2600, 120, 46)}));
  keep(runner.Run(6000, block, {NoteOn(5, 100, 38), NoteOn(300, 100, 36)}, {{200, swap}}));
  keep(runner.Run(4000, block, {NoteOn(0, 100, 36), NoteOn(1, 100, 38), Controller(1500, 123), NoteOn(2900, 70, 38)}));
  return mix;
}

TEST(KitVariants, TheStereoKitsMixIsTheKitsMixBitForBit) {
  KitFiles files;
  const std::string kit = files.Write("choke.kit", kChokeKit);
  const std::string swap = files.Write("swap.kit", kSwapKit);
  const struct {
    double rate;
    uint32_t block;
  } cases[] = {{44100.0, 1}, {44100.0, 256}, {44100.0, 1000}, {48000.0, 1}, {48000.0, 17}, {48000.0, 256}, {48000.0, 1000}};
  for (const auto& c : cases) {
    KitRunner full(c.rate, false, lv2::kKitVariant);
    KitRunner stereo(c.rate, false, lv2::kStereoKitVariant);
    ASSERT_TRUE(full.Valid() && stereo.Valid());
    const std::vector<float> expected = PlaySession(full, kit, swap, c.block);
    const std::vector<float> mix = PlaySession(stereo, kit, swap, c.block);
    EXPECT_EQ(stereo.AllocationsInRun(), 0u) << c.rate << " / " << c.block;
    EXPECT_GT(Peak(mix), 0.05f) << c.rate << " / " << c.block;
    EXPECT_EQ(FirstBitDifference(mix, expected), -1) << c.rate << " Hz, blocks of " << c.block;
    EXPECT_EQ(stereo.Latency(), full.Latency()) << c.rate;
    EXPECT_TRUE(stereo.Log().empty()) << stereo.Log()[0];
  }
}

LilvState* SaveState(KitRunner& runner) {
  PluginWorld& world = PluginWorld::Get();
  return lilv_state_new_from_instance(
      KitPlugin(runner.Variant()), runner.Instance(), world.Mapper().MapFeature(), nullptr, nullptr, nullptr, nullptr,
      [](const char*, void*, uint32_t* size, uint32_t* type) -> const void* {
        *size = 0;
        *type = 0;
        return nullptr;
      },
      nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
}

// The variants share their state keys: a session that swaps one for the
// other keeps its kit.
TEST(KitVariants, AStateSavedByOneVariantPlaysTheSameKitInTheOther) {
  KitFiles files;
  const std::string kit = files.Write("swap.kit", kSwapKit);
  const std::vector<MidiAt> notes = {NoteOn(0, 100, 36), NoteOn(900, 100, 38), NoteOn(2000, 50, 36)};
  for (const auto& [from, to] : {std::pair{&lv2::kKitVariant, &lv2::kStereoKitVariant},
                                 std::pair{&lv2::kStereoKitVariant, &lv2::kKitVariant}}) {
    KitRunner source(48000.0, false, *from);
    ASSERT_TRUE(source.Valid());
    Load(source, kit);
    LilvState* state = SaveState(source);
    ASSERT_NE(state, nullptr);
    KitRunner target(48000.0, false, *to);
    ASSERT_TRUE(target.Valid());
    lilv_state_restore(state, target.Instance(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(state);
    target.Run(128, 64);  // as long as loading takes the reference, so both are at the same host frame
    KitRunner reference(48000.0, false, *to);
    Load(reference, kit);
    const KitAudio restored = target.Run(8192, 256, notes);
    const KitAudio expected = reference.Run(8192, 256, notes);
    EXPECT_EQ(target.AllocationsInRun(), 0u);
    EXPECT_GT(Peak(restored.left), 0.05f) << from->name << " to " << to->name;
    EXPECT_EQ(FirstBitDifference(restored.left, expected.left), -1) << from->name << " to " << to->name;
    EXPECT_EQ(FirstBitDifference(restored.right, expected.right), -1) << from->name << " to " << to->name;
  }
}

// What a port of `layout` is, as lilv reads it from the Turtle: its
// symbol and classes must be the layout's at every index.
class KitVariantPorts : public ::testing::TestWithParam<const lv2::KitVariant*> {};

TEST_P(KitVariantPorts, TheTurtlePortsAreTheLayoutsIndexForIndex) {
  const lv2::KitVariant& variant = *GetParam();
  const LilvPlugin* plugin = KitPlugin(variant);
  ASSERT_NE(plugin, nullptr) << variant.uri;
  LilvWorld* world = PluginWorld::Get().World();
  LilvNode* name = lilv_plugin_get_name(plugin);
  EXPECT_STREQ(lilv_node_as_string(name), variant.name);
  lilv_node_free(name);
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), variant.ports.count);
  LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
  LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
  LilvNode* atom = lilv_new_uri(world, "http://lv2plug.in/ns/ext/atom#AtomPort");
  LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
  LilvNode* output = lilv_new_uri(world, LILV_URI_OUTPUT_PORT);
  uint32_t audioOutputs = 0;
  for (uint32_t index = 0; index < variant.ports.count; ++index) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    ASSERT_NE(port, nullptr) << index;
    const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    const lv2::KitPort at = lv2::KitPortAt(variant.ports, index);
    const auto is = [&](const LilvNode* a, const LilvNode* b) {
      return lilv_port_is_a(plugin, port, a) && lilv_port_is_a(plugin, port, b);
    };
    using Kind = lv2::KitPort::Kind;
    std::string expected;
    bool classes = false;
    switch (at.kind) {
      case Kind::kControl: expected = "control", classes = is(atom, input); break;
      case Kind::kLeft: expected = "out_left", classes = is(audio, output); break;
      case Kind::kRight: expected = "out_right", classes = is(audio, output); break;
      case Kind::kPadOutput: expected = lv2::PadPortSymbol(at.pad, "out"), classes = is(audio, output); break;
      case Kind::kLevel: expected = lv2::PadPortSymbol(at.pad, "level"), classes = is(control, input); break;
      case Kind::kPan: expected = lv2::PadPortSymbol(at.pad, "pan"), classes = is(control, input); break;
      case Kind::kLatency: expected = "latency", classes = is(control, output); break;
      case Kind::kNotify: expected = "notify", classes = is(atom, output); break;
      case Kind::kNone: break;
    }
    EXPECT_EQ(symbol, expected) << variant.name << " port " << index;
    EXPECT_TRUE(classes) << variant.name << " port " << index << " " << symbol;
    audioOutputs += lilv_port_is_a(plugin, port, audio) ? 1u : 0u;
  }
  EXPECT_EQ(audioOutputs, 2 + variant.ports.padOutputs);
  for (LilvNode* node : {audio, control, atom, input, output}) lilv_node_free(node);
}

INSTANTIATE_TEST_SUITE_P(Both, KitVariantPorts, ::testing::ValuesIn(KitVariants()), KitVariantName);

}  // namespace
}  // namespace tobrin::lv2_test
