// State save and restore: the control values survive a round trip through
// lilv's own state handling and text form; keys that are missing or of the
// wrong type fall back to the defaults.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "lv2/plugin_uris.h"
#include "tests/lv2/plugin_host.h"
#include "tests/lv2/reference_render.h"

namespace tobrin::lv2_test {
namespace {

// Matches the 44100 Hz at which ReferenceRender works, so plugin output can be compared with the
// reference sample by sample.
constexpr double kMachineRate = 44100.0;

// Builds the key from the plugin URI, the separator and the control's symbol. If the plugin saved
// under another key, SavedValues would report the control as missing.
std::string KeyUri(std::size_t control) {
  return std::string(lv2::kPluginUri) + lv2::kStateKeySeparator + lv2::ControlSymbol(control);
}

// A property store standing in for the host's side of the state interface.
struct PropertyStore {
  struct Property {
    std::vector<uint8_t> bytes;
    uint32_t type;
  };
  std::map<LV2_URID, Property> properties;

  // Copies the bytes, because the caller's buffer need not outlive the call. A second store under
  // the same key replaces the first.
  static LV2_State_Status Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                uint32_t) {
    auto* self = static_cast<PropertyStore*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(value);
    self->properties[key] = {std::vector<uint8_t>(bytes, bytes + size), type};
    return LV2_STATE_SUCCESS;
  }
  // Returns a pointer into the store itself, so the store must stay alive and unchanged while the
  // plugin reads the value. For an absent key the result is null and the three output arguments
  // are left untouched.
  static const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto* self = static_cast<PropertyStore*>(handle);
    const auto it = self->properties.find(key);
    if (it == self->properties.end()) return nullptr;
    *size = it->second.bytes.size();
    *type = it->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return it->second.bytes.data();
  }
  // Gives nothing when the key is absent or its value is not four bytes long. The copy through
  // memcpy avoids reading an int32_t through a pointer to raw bytes.
  std::optional<int32_t> Int(LV2_URID key) const {
    const auto it = properties.find(key);
    if (it == properties.end() || it->second.bytes.size() != 4) return std::nullopt;
    int32_t value = 0;
    std::memcpy(&value, it->second.bytes.data(), 4);
    return value;
  }
};

// Looks the interface up by its URI in the plugin's extension data. Its save and restore functions
// take the raw LV2 handle, which is why callers pass lilv_instance_get_handle and not the lilv
// instance.
const LV2_State_Interface* StateOf(PluginRunner& runner) {
  return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(runner.Instance(), LV2_STATE__interface));
}

// Reads an instance's values by calling the plugin's own save, so it sees what the plugin holds
// and not what its ports say. The checks are EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::array<int32_t, lv2::kControlCount> SavedValues(PluginRunner& runner) {
  PropertyStore store;
  EXPECT_EQ(StateOf(runner)->save(lilv_instance_get_handle(runner.Instance()), &PropertyStore::Store, &store, 0, nullptr),
            LV2_STATE_SUCCESS);
  std::array<int32_t, lv2::kControlCount> values{};
  UridMapper& mapper = PluginWorld::Get().Mapper();
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    const auto value = store.Int(mapper.Map(KeyUri(control).c_str()));
    EXPECT_TRUE(value.has_value()) << KeyUri(control);
    // A missing key becomes -1, so the loop goes on and reports each absent control by its URI.
    values[control] = value.value_or(-1);
  }
  return values;
}

// Callback through which lilv asks for a port's value by symbol while it builds a state; userData
// is the runner. A symbol that is no control's gets null with size and type 0.
const void* PortValue(const char* symbol, void* userData, uint32_t* size, uint32_t* type) {
  auto& runner = *static_cast<PluginRunner*>(userData);
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    if (lv2::ControlSymbol(control) == symbol) {
      *size = sizeof(float);
      *type = PluginWorld::Get().Mapper().Map(LV2_ATOM__Float);
      return &runner.Controls()[control];
    }
  }
  *size = 0;
  *type = 0;
  return nullptr;
}

TEST(PluginState, RoundTripsThroughLilvStateText) {
  PluginRunner source(kMachineRate);
  ASSERT_TRUE(source.Valid());
  auto expected = DefaultControls();
  const std::vector<std::pair<std::size_t, int32_t>> settings = {
      {ControlOf("F1", 1), 1234}, {ControlOf("Amp1", 2), 77}, {ControlOf("F3mode", 3), 3}, {ControlOf("AmpLen1", 3), 2}};
  for (const auto& [control, value] : settings) {
    source.Controls()[control] = static_cast<float>(value);
    expected[control] = value;
  }
  // LV2 control ports are read while the plugin runs, so the new settings need a run before they
  // can be saved.
  source.Run(64, 64);
  EXPECT_EQ(SavedValues(source), expected);

  UridMapper& mapper = PluginWorld::Get().Mapper();
  LV2_URID_Map* map = mapper.MapFeature();
  // lilv calls the plugin's save for the properties and PortValue for the port values.
  LilvState* state = lilv_state_new_from_instance(PluginWorld::Get().Plugin(), source.Instance(), map, nullptr, nullptr,
                                                  nullptr, nullptr, PortValue, &source, 0, nullptr);
  ASSERT_NE(state, nullptr);
  char* text = lilv_state_to_string(PluginWorld::Get().World(), map, mapper.UnmapFeature(), state, "urn:tobrin:test:state", nullptr);
  ASSERT_NE(text, nullptr);
  // Parsing uses the same URID map as the saving did, so each key gets the number it had before.
  LilvState* reread = lilv_state_new_from_string(PluginWorld::Get().World(), map, text);
  ASSERT_NE(reread, nullptr);

  // A fresh instance whose ports stay at their defaults takes the restored
  // values, and plays them.
  PluginRunner target(kMachineRate);
  ASSERT_TRUE(target.Valid());
  // Without a callback for port values, lilv restores only the plugin's properties. The target's
  // ports keep their defaults, so the expected values can only have come through the plugin's
  // restore.
  lilv_state_restore(reread, target.Instance(), nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(SavedValues(target), expected);
  const auto output = target.Run(5000, 256, {NoteOn(10, 64)});
  EXPECT_EQ(output, ReferenceRender(5000, expected, {NoteOn(10, 64)}));
  // The run saw ports at their defaults, yet a port that has not moved must not displace a
  // restored value.
  EXPECT_EQ(SavedValues(target), expected);

  // Moving a control afterwards overrides the restored value.
  target.Controls()[ControlOf("F1", 1)] = 999.0f;
  target.Run(16, 16);
  // Only the moved control changes; the other three settings stay restored although their ports
  // still hold defaults.
  expected[ControlOf("F1", 1)] = 999;
  EXPECT_EQ(SavedValues(target), expected);

  lilv_free(text);
  lilv_state_free(reread);
  lilv_state_free(state);
}

TEST(PluginState, MissingOrMistypedKeysFallBackToDefaultsAndValuesAreClamped) {
  UridMapper& mapper = PluginWorld::Get().Mapper();
  const LV2_URID atomInt = mapper.Map(LV2_ATOM__Int);
  const LV2_URID atomFloat = mapper.Map(LV2_ATOM__Float);
  PropertyStore store;
  // Writes a property straight into the store as a host would. The value is four bytes whatever
  // the type, so a mistyped entry differs from a good one only in its type.
  auto put = [&](std::size_t control, int32_t value, LV2_URID type) {
    PropertyStore::Store(&store, mapper.Map(KeyUri(control).c_str()), &value, sizeof value, type, 0);
  };
  put(ControlOf("F2", 2), 4321, atomInt);        // kept
  put(ControlOf("F1", 1), 4321, atomFloat);      // wrong type: default
  put(ControlOf("Amp1", 1), 9999, atomInt);      // above the maximum: 254
  put(ControlOf("AmpLen1", 2), -5, atomInt);     // below the minimum: 2
  // Controls without an entry in the store are expected at their defaults, F3 among them.
  auto expected = DefaultControls();
  expected[ControlOf("F2", 2)] = 4321;
  expected[ControlOf("Amp1", 1)] = 254;
  expected[ControlOf("AmpLen1", 2)] = 2;

  PluginRunner runner(kMachineRate);
  ASSERT_TRUE(runner.Valid());
  runner.Controls()[ControlOf("F3", 3)] = 5000.0f;  // applied, then replaced by the restore
  runner.Run(32, 32);
  ASSERT_EQ(StateOf(runner)->restore(lilv_instance_get_handle(runner.Instance()), &PropertyStore::Retrieve, &store, 0,
                                     nullptr),
            LV2_STATE_SUCCESS);
  EXPECT_EQ(SavedValues(runner), expected);
  // The F3 port still holds 5000 but has not moved since the restore, so this run must leave the
  // default in place.
  runner.Run(32, 32);
  EXPECT_EQ(SavedValues(runner), expected);
}

TEST(PluginState, TheOutputLevelIsSavedAsDecibelsAndRestored) {
  UridMapper& mapper = PluginWorld::Get().Mapper();
  const LV2_URID levelKey = mapper.Map((std::string(lv2::kPluginUri) + lv2::kStateKeySeparator + "level").c_str());
  const LV2_URID atomInt = mapper.Map(LV2_ATOM__Int);
  const LV2_URID atomFloat = mapper.Map(LV2_ATOM__Float);

  PluginRunner source(kMachineRate);
  ASSERT_TRUE(source.Valid());
  // -12.5 has an exact binary representation, so the saved float can be compared for equality.
  source.Level() = -12.5f;
  source.Run(64, 64);
  PropertyStore saved;
  ASSERT_EQ(StateOf(source)->save(lilv_instance_get_handle(source.Instance()), &PropertyStore::Store, &saved, 0, nullptr),
            LV2_STATE_SUCCESS);
  // Checked before the lookups below, since operator[] on the map would insert an empty property
  // for a missing key.
  ASSERT_EQ(saved.properties.count(levelKey), 1u);
  EXPECT_EQ(saved.properties[levelKey].type, atomFloat);
  float stored = 0.0f;
  ASSERT_EQ(saved.properties[levelKey].bytes.size(), sizeof stored);
  std::memcpy(&stored, saved.properties[levelKey].bytes.data(), sizeof stored);
  EXPECT_EQ(stored, -12.5f);

  // Restored into an instance whose level port stays at 0 dB, a level is
  // what it plays at; a missing or mistyped one gives 0 dB, one out of
  // range the range's end.
  const auto reference = ReferenceRender(3000, DefaultControls(), {NoteOn(10, 64)});
  // An empty value means the key is not stored at all; levelDb is the level the target should then
  // play at.
  const struct {
    const char* what;
    std::optional<float> value;
    LV2_URID type;
    float levelDb;
  } cases[] = {{"saved", -12.5f, atomFloat, -12.5f},
               {"missing", std::nullopt, atomFloat, 0.0f},
               {"an integer", -12.5f, atomInt, 0.0f},
               {"too loud", 40.0f, atomFloat, 6.0f}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    PropertyStore store;
    // The "an integer" case stores the bytes of the float -12.5 under the integer type, so only
    // the type can make the plugin turn it down.
    if (entry.value) PropertyStore::Store(&store, levelKey, &*entry.value, sizeof(float), entry.type, 0);
    PluginRunner target(kMachineRate);
    ASSERT_TRUE(target.Valid());
    ASSERT_EQ(StateOf(target)->restore(lilv_instance_get_handle(target.Instance()), &PropertyStore::Retrieve, &store, 0,
                                       nullptr),
              LV2_STATE_SUCCESS);
    const auto output = target.Run(3000, 256, {NoteOn(10, 64)});
    // Decibels become an amplitude factor: 0 dB gives exactly 1, 6 dB about 1.995 and -12.5 dB
    // about 0.237. The power is taken in double and rounded to float once; the exact comparison
    // below depends on the plugin arriving at the same float.
    const auto gain = static_cast<float>(std::pow(10.0, entry.levelDb / 20.0));
    for (std::size_t i = 0; i < output.size(); ++i) {
      ASSERT_EQ(output[i], reference[i] * gain) << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
