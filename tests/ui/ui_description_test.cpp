// The windows as hosts find them: lilv reads the bundle's description and
// offers each instrument one X11 UI in the UI binary, with the features it
// needs and the interfaces it gives.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "lv2/kit_port_layout.h"

namespace tobrin_test {
namespace {

// Consumes `nodes`: the collection is freed here, so a query's result can be passed straight in.
// The URIs are copied into strings first because the node strings die with the collection. A set
// makes the comparisons below independent of the order of statements, and comparing whole sets
// lets an extra feature fail the test as surely as a missing one.
std::set<std::string> Uris(LilvNodes* nodes) {
  std::set<std::string> out;
  LILV_FOREACH(nodes, it, nodes) out.insert(lilv_node_as_uri(lilv_nodes_get(nodes, it)));
  lilv_nodes_free(nodes);
  return out;
}

// Each instrument is offered one X11 UI of its own, in the one UI binary.
TEST(UiDescription, EachInstrumentOffersItsOwnX11WindowInTheUiBinary) {
  // Must come before lilv_world_load_all, which searches LV2_PATH for bundles. The final 1
  // replaces a value already in the environment, so plugins installed on the machine do not take
  // part.
  setenv("LV2_PATH", TOBRIN_LV2_PATH, 1);
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  const struct {
    const char* plugin;
    const char* ui;
  } cases[] = {{"urn:tobrin:lv2:tobrin", "urn:tobrin:lv2:tobrin#ui"}, {"urn:tobrin:lv2:kit", "urn:tobrin:lv2:kit#ui"},
                 {"urn:tobrin:lv2:kit-stereo", "urn:tobrin:lv2:kit-stereo#ui"}};
  LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
  LilvNode* required = lilv_new_uri(world, LV2_CORE__requiredFeature);
  LilvNode* optional = lilv_new_uri(world, LV2_CORE__optionalFeature);
  LilvNode* extension = lilv_new_uri(world, LV2_CORE__extensionData);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plugin);
    LilvNode* pluginUri = lilv_new_uri(world, c.plugin);
    // The plugin belongs to the world and is not freed here; the URI node made for the lookup is
    // ours.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    lilv_node_free(pluginUri);
    ASSERT_NE(plugin, nullptr);
    // This collection is the caller's to free, and `ui` points into it, so it is released last in
    // the round.
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), c.ui);
    EXPECT_TRUE(lilv_ui_is_a(ui, x11));
    // The parsed path is a fresh allocation that goes back through lilv_free.
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    EXPECT_EQ(std::filesystem::path(binary).filename(), "tobrin_ui.so");
    EXPECT_TRUE(std::filesystem::exists(binary)) << binary;
    lilv_free(binary);
    LilvNode* uiNode = lilv_new_uri(world, c.ui);
    EXPECT_EQ(Uris(lilv_world_find_nodes(world, uiNode, required, nullptr)),
              (std::set<std::string>{LV2_URID__map, LV2_UI__idleInterface}));
    EXPECT_EQ(Uris(lilv_world_find_nodes(world, uiNode, optional, nullptr)),
              (std::set<std::string>{LV2_UI__parent, LV2_UI__resize, "http://lv2plug.in/ns/ext/options#options"}));
    EXPECT_EQ(Uris(lilv_world_find_nodes(world, uiNode, extension, nullptr)),
              (std::set<std::string>{LV2_UI__idleInterface, LV2_UI__resize}));
    lilv_node_free(uiNode);
    lilv_uis_free(uis);
  }
  // Each kit's control input asks for room for the window's largest kit text.
  LilvNode* minimumSize = lilv_new_uri(world, "http://lv2plug.in/ns/ext/resize-port#minimumSize");
  for (const char* uri : {"urn:tobrin:lv2:kit", "urn:tobrin:lv2:kit-stereo"}) {
    SCOPED_TRACE(uri);
    LilvNode* kitUri = lilv_new_uri(world, uri);
    const LilvPlugin* kit = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), kitUri);
    lilv_node_free(kitUri);
    ASSERT_NE(kit, nullptr);
    // The port is looked up by the index the C++ code uses, so a description whose ports are in
    // another order fails here too.
    LilvNodes* sizes = lilv_port_get_value(kit, lilv_plugin_get_port_by_index(kit, tobrin::lv2::kKitControlPort), minimumSize);
    // lilv gives null when the port has no such value; that counts as zero, so it fails as a wrong
    // count.
    ASSERT_EQ(sizes == nullptr ? 0u : lilv_nodes_size(sizes), 1u);
    EXPECT_EQ(static_cast<uint32_t>(lilv_node_as_int(lilv_nodes_get_first(sizes))), tobrin::lv2::kKitControlMinimumSize);
    lilv_nodes_free(sizes);
  }
  // Nodes are freed before the world they were made in.
  for (LilvNode* node : {x11, required, optional, extension, minimumSize}) lilv_node_free(node);
  lilv_world_free(world);
}

}  // namespace
}  // namespace tobrin_test
