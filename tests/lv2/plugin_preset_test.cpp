// Preset files become pset:Preset resources of the bundle: a host finds
// them, reads every control value and plays the preset's sound. Uses a
// bundle generated from tests/lv2/data/test_kick.preset.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>

#include <cstring>
#include <map>

#include "lv2/plugin_uris.h"
#include "lv2/preset_file.h"
#include "lv2/ttl_writer.h"
#include "tests/lv2/plugin_host.h"
#include "tests/lv2/reference_render.h"

namespace tobrin::lv2_test {
namespace {

// Gathers the port values of a lilv state by port symbol. Collect has the signature of lilv's port
// value callback, so it is static and gets its object back through userData. A value that is not
// four bytes long is left out, which the count check in the test then notices.
struct PortValues {
  std::map<std::string, float> bySymbol;
  static void Collect(const char* symbol, void* userData, const void* value, uint32_t size, uint32_t) {
    if (size == sizeof(float)) {
      // Copied bytewise because a void pointer promises no float alignment.
      float number = 0.0f;
      std::memcpy(&number, value, sizeof number);
      static_cast<PortValues*>(userData)->bySymbol[symbol] = number;
    }
  }
};

TEST(PluginPreset, TheBundlesPresetHoldsEveryControlValueAndPlays) {
  // A world of its own, filled with just the one bundle named below, keeps the count of one preset
  // independent of LV2_PATH.
  LilvWorld* world = lilv_world_new();
  // The trailing slash marks the path as a directory, as a bundle URI must end in one.
  LilvNode* bundle = lilv_new_file_uri(world, nullptr, TOBRIN_PRESET_BUNDLE "/");
  lilv_world_load_bundle(world, bundle);
  LilvNode* pluginUri = lilv_new_uri(world, lv2::kPluginUri);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
  ASSERT_NE(plugin, nullptr);

  LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
  LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
  ASSERT_EQ(lilv_nodes_size(presets), 1u);
  const LilvNode* preset = lilv_nodes_get(presets, lilv_nodes_begin(presets));
  EXPECT_EQ(std::string(lilv_node_as_uri(preset)), lv2::PresetUri("test_kick"));
  // Reads the files the preset's rdfs:seeAlso points to. The label and port values checked below
  // come from this data, so it has to precede building the state.
  lilv_world_load_resource(world, preset);

  UridMapper mapper;
  LV2_URID_Map* map = mapper.MapFeature();
  LilvState* state = lilv_state_new_from_world(world, map, preset);
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(lilv_state_get_label(state), "test_kick");
  PortValues values;
  lilv_state_emit_port_values(state, &PortValues::Collect, &values);
  // Checked before the loop below, whose operator[] would insert a zero for a missing symbol and
  // so hide the gap.
  EXPECT_EQ(values.bySymbol.size(), lv2::kControlCount);

  const lv2::PresetSettings file = lv2::ReadPresetFile(TOBRIN_SOURCE_DIR "/tests/lv2/data/test_kick.preset");
  std::array<int32_t, lv2::kControlCount> expected{};
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    const std::size_t parameter = lv2::ControlParameterIndex(control);
    // A parameter the preset file leaves out is expected at its table default.
    expected[control] = file.values[parameter].value_or(kParameters[parameter].defaultValue);
    EXPECT_EQ(values.bySymbol[lv2::ControlSymbol(control)], static_cast<float>(expected[control]))
        << lv2::ControlSymbol(control);
  }

  // Played through the plugin of this bundle, the preset sounds as the
  // machine holding those values.
  const LV2_Feature* features[] = {mapper.Feature(), nullptr};
  LilvInstance* instance = lilv_plugin_instantiate(plugin, 44100.0, features);
  ASSERT_NE(instance, nullptr);
  // The ports keep pointers into this array, so it must outlive the instance's last run.
  std::array<float, lv2::kControlCount> controls{};
  for (std::size_t control = 0; control < lv2::kControlCount; ++control) {
    controls[control] = values.bySymbol[lv2::ControlSymbol(control)];
    lilv_instance_connect_port(instance, lv2::ControlPortIndex(control), &controls[control]);
  }
  alignas(8) std::array<uint8_t, 64> sequence{};
  auto* atoms = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
  atoms->atom.type = mapper.Map(LV2_ATOM__Sequence);
  // The size leaves out the atom's own 8-byte header: 8 for the sequence body, 16 for the event
  // header and 8 for the three MIDI bytes padded to a multiple of eight, 32 in all. With the
  // header that fills 40 of the 64 bytes.
  atoms->atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
  auto* event = reinterpret_cast<LV2_Atom_Event*>(atoms + 1);
  event->time.frames = 0;
  // The type must come from the mapper handed to the plugin, or the ids would not match.
  event->body.type = mapper.Map(LV2_MIDI__MidiEvent);
  event->body.size = 3;
  const uint8_t noteOn[3] = {0x90, 36, 64};
  std::memcpy(event + 1, noteOn, 3);
  float latency = 0.0f;
  std::vector<float> output(3000);
  lilv_instance_connect_port(instance, lv2::kMidiInputPort, atoms);
  lilv_instance_connect_port(instance, lv2::kAudioOutputPort, output.data());
  lilv_instance_connect_port(instance, lv2::kLatencyPort, &latency);
  lilv_instance_activate(instance);
  lilv_instance_run(instance, 3000);
  // Exact equality from frame 0 works because 44100 Hz is the machine's own rate.
  EXPECT_EQ(output, ReferenceRender(3000, expected, {NoteOn(0, 64)}));
  lilv_instance_deactivate(instance);
  lilv_instance_free(instance);

  // The preset node belongs to this collection, and everything made from the world goes before the
  // world itself.
  lilv_state_free(state);
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
  lilv_node_free(pluginUri);
  lilv_node_free(bundle);
  lilv_world_free(world);
}

}  // namespace
}  // namespace tobrin::lv2_test
