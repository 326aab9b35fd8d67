// The bundle as a host reads it through lilv: the plugin's class, features
// and ports agree with the parameter table.
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <set>
#include <string>

#include "module/value_text.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

// Gives each test the shared world and plugin, which it does not own, and frees the nodes made
// through Uri when the test ends.
class PluginDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = PluginWorld::Get().World();
    plugin_ = PluginWorld::Get().Plugin();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use plugin_
    // without checking it for null.
    ASSERT_NE(plugin_, nullptr) << "plugin not found on LV2_PATH=" << TOBRIN_LV2_PATH;
  }
  // The node belongs to nodes_ and stays valid until TearDown, so callers must not free it. Growth
  // of the vector moves only the pointers, not the nodes they point to.
  LilvNode* Uri(const char* uri) { return nodes_.emplace_back(lilv_new_uri(world_, uri)); }
  void TearDown() override {
    for (LilvNode* node : nodes_) lilv_node_free(node);
  }
  const LilvPort* Port(uint32_t index) { return lilv_plugin_get_port_by_index(plugin_, index); }

  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  std::vector<LilvNode*> nodes_;
};

TEST_F(PluginDescription, IsAnInstrumentWithTheDeclaredFeatures) {
  EXPECT_STREQ(lilv_node_as_string(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin_))), LV2_CORE__InstrumentPlugin);
  EXPECT_TRUE(lilv_plugin_has_feature(plugin_, Uri(LV2_URID__map)));
  // Collections that lilv hands out here are the caller's to free, unlike the nodes from Uri.
  LilvNodes* required = lilv_plugin_get_required_features(plugin_);
  EXPECT_EQ(lilv_nodes_size(required), 1u);
  lilv_nodes_free(required);
  LilvNodes* optional = lilv_plugin_get_optional_features(plugin_);
  EXPECT_TRUE(lilv_nodes_contains(optional, Uri(LV2_CORE__hardRTCapable)));
  lilv_nodes_free(optional);
  EXPECT_TRUE(lilv_plugin_has_extension_data(plugin_, Uri(LV2_STATE__interface)));
  EXPECT_EQ(lilv_plugin_get_num_ports(plugin_), lv2::kPortCount);
  EXPECT_TRUE(lilv_plugin_has_latency(plugin_));
  EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin_), lv2::kLatencyPort);
}

TEST_F(PluginDescription, ControlPortsFollowTheParameterTable) {
  // lilv writes one entry for each port of the plugin, whatever its kind, so the arrays need
  // kPortCount entries and are read by port index, not by control number.
  std::array<float, lv2::kPortCount> minimums{}, maximums{}, defaults{};
  lilv_plugin_get_port_ranges_float(plugin_, minimums.data(), maximums.data(), defaults.data());
  LilvNode* control = Uri(LV2_CORE__ControlPort);
  LilvNode* input = Uri(LV2_CORE__InputPort);
  LilvNode* integer = Uri(LV2_CORE__integer);
  LilvNode* enumeration = Uri(LV2_CORE__enumeration);
  LilvNode* unit = Uri(LV2_UNITS__unit);
  LilvNode* hertz = Uri(LV2_UNITS__hz);
  std::set<std::string> symbols, labels;
  for (std::size_t c = 0; c < lv2::kControlCount; ++c) {
    // Three numberings meet here: c counts the controls, parameter is the row in kParameters, and
    // index is the port number in the bundle. Mixing them up would compare one port with another's
    // row.
    const std::size_t parameter = lv2::ControlParameterIndex(c);
    const ParameterInfo& info = kParameters[parameter];
    const uint32_t index = lv2::ControlPortIndex(c);
    const LilvPort* port = Port(index);
    SCOPED_TRACE(std::string(info.name) + " of oscillator " + std::to_string(info.oscillator));
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(lilv_port_is_a(plugin_, port, control));
    EXPECT_TRUE(lilv_port_is_a(plugin_, port, input));
    EXPECT_EQ(minimums[index], static_cast<float>(info.minimum));
    EXPECT_EQ(maximums[index], static_cast<float>(info.maximum));
    EXPECT_EQ(defaults[index], static_cast<float>(info.defaultValue));
    EXPECT_TRUE(lilv_port_has_property(plugin_, port, integer));
    const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
    EXPECT_TRUE(symbols.insert(symbol).second) << "symbol repeated: " << symbol;
    // The name node is the caller's to free, so its text is copied into label first. The symbol
    // node above belongs to the port and must not be freed.
    LilvNode* name = lilv_port_get_name(plugin_, port);
    const std::string label = lilv_node_as_string(name);
    lilv_node_free(name);
    const std::string prefix = "Osc " + std::to_string(info.oscillator) + ": ";
    EXPECT_EQ(label.rfind(prefix, 0), 0u) << label;
    // The search starts behind the prefix, so the oscillator's own number passes. In "Osc 3:
    // Amplitude" the prefix is 7 characters long and the search begins at the A; "Osc 3: Amp1"
    // would fail.
    EXPECT_EQ(label.find_first_of("0123456789", prefix.size()), std::string::npos) << "stray number in " << label;
    EXPECT_TRUE(labels.insert(label).second) << "label repeated: " << label;

    // Controls come in groups of kParametersPerGroup with the start frequency first, so the
    // remainder is 0 just for those. A change to the order within a group has to be followed here.
    const bool startFrequency = c % kParametersPerGroup == 0;
    LilvNodes* units = lilv_port_get_value(plugin_, port, unit);
    // A port without a unit may give null, which counts as not hertz. The comparison works both
    // ways: a start frequency must be in hertz, and the other controls must not be.
    EXPECT_EQ(units != nullptr && lilv_nodes_contains(units, hertz), startFrequency);
    lilv_nodes_free(units);

    // For these three parameters the number picks a named choice, so the port must be an
    // enumeration with a label for each value; the rest must have no scale points at all.
    const bool selector = parameter == kF1WaveIndex || parameter == kF2WaveIndex || parameter == kF3ModeIndex;
    EXPECT_EQ(lilv_port_has_property(plugin_, port, enumeration), selector);
    LilvScalePoints* points = lilv_port_get_scale_points(plugin_, port);
    if (!selector) {
      EXPECT_EQ(points, nullptr);
      continue;
    }
    ASSERT_NE(points, nullptr);
    // Both ends of the range count, hence the + 1: a range from 0 to 3 needs 4 points.
    EXPECT_EQ(lilv_scale_points_size(points), static_cast<unsigned>(info.maximum - info.minimum + 1));
    LILV_FOREACH (scale_points, it, points) {
      const LilvScalePoint* point = lilv_scale_points_get(points, it);
      const int value = lilv_node_as_int(lilv_scale_point_get_value(point));
      // Each label is looked up by the point's own value, so the order in which lilv returns the
      // points does not matter. The text must equal what ParameterValueText gives for that value.
      EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(point)),
                   ParameterValueText(static_cast<int32_t>(parameter), value));
    }
    lilv_scale_points_free(points);
  }
  EXPECT_EQ(symbols.size(), lv2::kControlCount);
}

TEST_F(PluginDescription, LabelsReadAsWordsWithTheOscillatorsOwnNumber) {
  // The labels are written out here and not built from the table, so a changed wording in the
  // bundle shows up as a failure.
  const struct {
    const char* name;
    int oscillator;
    const char* label;
  } cases[] = {
      {"Amp1", 3, "Osc 3: Amplitude"},
      {"AmpLen1", 2, "Osc 2: Fade length"},
      {"AmpWSt1", 2, "Osc 2: Amplitude wave start"},
      {"AmpWEnd1", 1, "Osc 1: Amplitude wave end"},
      {"F2", 2, "Osc 2: Start frequency"},
      {"F1Sweep", 1, "Osc 1: Freq sweep steepness"},
      {"F3SweepMul", 3, "Osc 3: Freq sweep multiplier"},
      {"F2wave", 2, "Osc 2: Freq waveform"},
      {"F3mode", 3, "Osc 3: Freq mode"},
  };
  for (const auto& entry : cases) {
    // ControlOf throws on an unknown pair of name and oscillator, so a misspelt row cannot pass
    // unnoticed.
    const std::size_t control = ControlOf(entry.name, entry.oscillator);
    LilvNode* name = lilv_port_get_name(plugin_, Port(lv2::ControlPortIndex(control)));
    EXPECT_STREQ(lilv_node_as_string(name), entry.label);
    // For Amp1 of oscillator 3 the symbol is osc3_Amp1, with the parameter's table name unchanged
    // although the label says Amplitude.
    lilv_node_free(name);
    // The symbol, and with it the state key and the presets, stays.
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, Port(lv2::ControlPortIndex(control)))),
                 ("osc" + std::to_string(entry.oscillator) + "_" + entry.name).c_str());
  }
}

TEST_F(PluginDescription, TheOutputLevelIsTheLastPortInDecibels) {
  const LilvPort* port = Port(lv2::kLevelPort);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(lv2::kLevelPort, lilv_plugin_get_num_ports(plugin_) - 1);
  EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), "level");
  EXPECT_TRUE(lilv_port_is_a(plugin_, port, Uri(LV2_CORE__ControlPort)));
  EXPECT_TRUE(lilv_port_is_a(plugin_, port, Uri(LV2_CORE__InputPort)));
  // Unlike the parameter controls, the level takes fractions of a decibel.
  EXPECT_FALSE(lilv_port_has_property(plugin_, port, Uri(LV2_CORE__integer)));
  std::array<float, lv2::kPortCount> minimums{}, maximums{}, defaults{};
  lilv_plugin_get_port_ranges_float(plugin_, minimums.data(), maximums.data(), defaults.data());
  EXPECT_EQ(minimums[lv2::kLevelPort], -60.0f);
  EXPECT_EQ(maximums[lv2::kLevelPort], 6.0f);
  // 0 dB is a gain of 1. PluginRunner starts its level from this default, so the tests that
  // compare output with the engine's render depend on it.
  EXPECT_EQ(defaults[lv2::kLevelPort], 0.0f);
  LilvNodes* units = lilv_port_get_value(plugin_, port, Uri(LV2_UNITS__unit));
  EXPECT_TRUE(units != nullptr && lilv_nodes_contains(units, Uri(LV2_UNITS__db)));
  lilv_nodes_free(units);
}

TEST_F(PluginDescription, HasOneMidiInputOneAudioOutputAndALatencyOutput) {
  LilvNode* atomPort = Uri("http://lv2plug.in/ns/ext/atom#AtomPort");
  LilvNode* audio = Uri(LV2_CORE__AudioPort);
  LilvNode* output = Uri(LV2_CORE__OutputPort);
  LilvNode* midi = Uri("http://lv2plug.in/ns/ext/midi#MidiEvent");
  EXPECT_TRUE(lilv_port_is_a(plugin_, Port(lv2::kMidiInputPort), atomPort));
  EXPECT_TRUE(lilv_port_supports_event(plugin_, Port(lv2::kMidiInputPort), midi));
  EXPECT_TRUE(lilv_port_is_a(plugin_, Port(lv2::kAudioOutputPort), audio));
  EXPECT_TRUE(lilv_port_is_a(plugin_, Port(lv2::kAudioOutputPort), output));
  // The null ends lilv's list of further classes, so this counts audio ports of either direction.
  // With the one at kAudioOutputPort being an output, a count of 1 also rules out an audio input.
  EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin_, audio, nullptr), 1u);
  EXPECT_TRUE(lilv_port_is_a(plugin_, Port(lv2::kLatencyPort), output));
  EXPECT_TRUE(lilv_port_has_property(plugin_, Port(lv2::kLatencyPort), Uri(LV2_CORE__reportsLatency)));
}

}  // namespace
}  // namespace tobrin::lv2_test
