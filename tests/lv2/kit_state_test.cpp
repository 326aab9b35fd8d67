// Either kit instrument's state as hosts store it: the saved kit's text comes
// back as given (with or without its terminating NUL), a saved kit that
// does not load (a preset it names is missing, as on another machine) is
// logged and kept for the next save, unchanged, until a kit that loads
// replaces it, and a text larger than a kit file can be is refused.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "instrument/kit_loading.h"
#include "lv2/kit_plugin_uris.h"
#include "tests/lv2/kit_host.h"

namespace tobrin::lv2_test {
namespace {

// Host side of the state interface, as a plain property store.
struct Properties {
  std::map<LV2_URID, std::pair<std::vector<uint8_t>, uint32_t>> values;

  static LV2_State_Status Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    static_cast<Properties*>(handle)->values[key] = {std::vector<uint8_t>(bytes, bytes + size), type};
    return LV2_STATE_SUCCESS;
  }
  static const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    const auto& values = static_cast<Properties*>(handle)->values;
    const auto it = values.find(key);
    if (it == values.end()) return nullptr;
    *size = it->second.first.size();
    *type = it->second.second;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return it->second.first.data();
  }
  void Set(const char* key, const std::string& text, bool withNul, const char* type) {
    UridMapper& mapper = PluginWorld::Get().Mapper();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (withNul) bytes.push_back(0);
    values[mapper.Map(key)] = {bytes, mapper.Map(type)};
  }
  // The value of `key` as text without its NUL; "(none)" when not stored.
  std::string Text(const char* key) {
    const auto it = values.find(PluginWorld::Get().Mapper().Map(key));
    if (it == values.end()) return "(none)";
    const auto& bytes = it->second.first;
    if (bytes.empty() || bytes.back() != 0) return "(no NUL)";
    return std::string(bytes.begin(), bytes.end() - 1);
  }
};

const LV2_State_Interface& StateOf(KitRunner& runner) {
  return *static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(runner.Instance(), LV2_STATE__interface));
}

Properties Save(KitRunner& runner) {
  Properties saved;
  EXPECT_EQ(StateOf(runner).save(lilv_instance_get_handle(runner.Instance()), &Properties::Store, &saved, 0, nullptr),
            LV2_STATE_SUCCESS);
  return saved;
}

void Restore(KitRunner& runner, Properties& properties) {
  EXPECT_EQ(StateOf(runner).restore(lilv_instance_get_handle(runner.Instance()), &Properties::Retrieve, &properties, 0,
                                    nullptr),
            LV2_STATE_SUCCESS);
}

// Whether pad 0 sounds after a note on C1 (on its own output, or in the
// stereo variant's mix, which holds it alone).
bool PadZeroPlays(KitRunner& runner) {
  const KitAudio audio = runner.Run(1024, 256, {NoteOn(0, 100, 36)});
  for (const float sample : runner.Variant().ports.HasPadOutputs() ? audio.pads[0] : audio.left)
    if (sample != 0.0f) return true;
  return false;
}

class KitState : public ::testing::TestWithParam<const lv2::KitVariant*> {};

constexpr char kKit[] = "tobrin-kit 1\npad a C1 F1=300 AmpLen1:1=24";  // no newline: the last byte matters

TEST_P(KitState, TheSavedTextComesBackAsGivenWithOrWithoutItsNul) {
  for (const bool withNul : {true, false}) {
    Properties state;
    state.Set(lv2::kKitTextKeyUri, kKit, withNul, LV2_ATOM__String);
    state.Set(lv2::kKitPathKeyUri, "/nowhere/a.kit", withNul, LV2_ATOM__Path);
    KitRunner runner(44100.0, false, *GetParam());
    ASSERT_TRUE(runner.Valid());
    Restore(runner, state);
    EXPECT_TRUE(runner.Log().empty()) << runner.Log().front();
    Properties saved = Save(runner);
    EXPECT_EQ(saved.Text(lv2::kKitTextKeyUri), kKit) << "with NUL: " << withNul;
    EXPECT_EQ(saved.Text(lv2::kKitPathKeyUri), "/nowhere/a.kit") << "with NUL: " << withNul;
    EXPECT_TRUE(PadZeroPlays(runner));
  }
}

TEST_P(KitState, ASavedKitThatDoesNotLoadIsLoggedAndSavedBackUnchanged) {
  KitFiles files;
  const std::string text = "tobrin-kit 1\npad a C1 gone.preset\n";
  const std::string path = files.Write("x", "") + ".kit";
  Properties state;
  state.Set(lv2::kKitTextKeyUri, text, true, LV2_ATOM__String);
  state.Set(lv2::kKitPathKeyUri, path, true, LV2_ATOM__Path);
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  Restore(runner, state);
  ASSERT_EQ(runner.Log().size(), 1u);
  EXPECT_NE(runner.Log()[0].find("the saved kit does not play"), std::string::npos) << runner.Log()[0];
  EXPECT_NE(runner.Log()[0].find("gone.preset"), std::string::npos) << runner.Log()[0];
  EXPECT_TRUE(PadZeroPlays(runner)) << "the start kit's kick plays on";
  for (int save = 0; save < 2; ++save) {
    Properties saved = Save(runner);
    EXPECT_EQ(saved.Text(lv2::kKitTextKeyUri), text);
    EXPECT_EQ(saved.Text(lv2::kKitPathKeyUri), path);
  }
  // A kit that loads replaces it; one that does not leaves it.
  runner.Run(64, 64, {}, {{0, files.Write("bad.kit", "tobrin-kit 1\npad a C1\npad b C1\n")}});
  EXPECT_EQ(Save(runner).Text(lv2::kKitTextKeyUri), text);
  const std::string good = files.Write("good.kit", kKit);
  Load(runner, good);
  Properties saved = Save(runner);
  EXPECT_EQ(saved.Text(lv2::kKitTextKeyUri), kKit);
  EXPECT_EQ(saved.Text(lv2::kKitPathKeyUri), good);
  EXPECT_TRUE(PadZeroPlays(runner));
}

// The session of the issue: saved where the kit's preset exists, opened
// where it does not, saved again.
TEST_P(KitState, ASessionOpenedWithoutTheKitsPresetKeepsTheKit) {
  KitFiles files;
  files.Write("tom.preset", "tobrin-preset 1\nF1 = 180\n");
  const std::string text = "tobrin-kit 1\npad a C1 tom.preset AmpLen1:1=20\n";
  const std::string path = files.Write("tom.kit", text);
  KitRunner source(44100.0, false, *GetParam());
  ASSERT_TRUE(source.Valid());
  Load(source, path);
  ASSERT_TRUE(source.Log().empty()) << source.Log().front();
  UridMapper& mapper = PluginWorld::Get().Mapper();
  LilvState* state = lilv_state_new_from_instance(KitPlugin(source.Variant()), source.Instance(), mapper.MapFeature(), nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(state, nullptr);
  char* session = lilv_state_to_string(PluginWorld::Get().World(), mapper.MapFeature(), mapper.UnmapFeature(), state,
                                       "urn:tobrin:test:kit-state", nullptr);
  ASSERT_NE(session, nullptr);
  std::remove((path.substr(0, path.rfind('/')) + "/tom.preset").c_str());
  LilvState* reread = lilv_state_new_from_string(PluginWorld::Get().World(), mapper.MapFeature(), session);
  ASSERT_NE(reread, nullptr);

  KitRunner target(44100.0, false, *GetParam());
  ASSERT_TRUE(target.Valid());
  lilv_state_restore(reread, target.Instance(), nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(target.Log().size(), 1u);
  EXPECT_NE(target.Log()[0].find("tom.preset"), std::string::npos) << target.Log()[0];
  Properties saved = Save(target);
  EXPECT_EQ(saved.Text(lv2::kKitTextKeyUri), text);
  EXPECT_EQ(saved.Text(lv2::kKitPathKeyUri), path);
  lilv_free(session);
  lilv_state_free(reread);
  lilv_state_free(state);
}

TEST_P(KitState, ATextLargerThanAKitFileIsRefused) {
  KitFiles files;
  KitRunner runner(44100.0, false, *GetParam());
  ASSERT_TRUE(runner.Valid());
  const std::string path = files.Write("good.kit", kKit);
  Load(runner, path);
  std::string huge = std::string(kKit) + "\n";
  huge.resize(tobrin::instrument::kMaxKitFileBytes + 1, '#');
  Properties state;
  state.Set(lv2::kKitTextKeyUri, huge, false, LV2_ATOM__String);
  Restore(runner, state);
  ASSERT_EQ(runner.Log().size(), 1u);
  EXPECT_NE(runner.Log()[0].find("larger than " + std::to_string(tobrin::instrument::kMaxKitFileBytes) + " bytes"), std::string::npos)
      << runner.Log()[0];
  EXPECT_EQ(Save(runner).Text(lv2::kKitTextKeyUri), kKit);
  EXPECT_TRUE(PadZeroPlays(runner));
}

INSTANTIATE_TEST_SUITE_P(Both, KitState, ::testing::ValuesIn(KitVariants()), KitVariantName);

}  // namespace
}  // namespace tobrin::lv2_test
