// The window as hosts find it: lilv reads the bundle's description and
// offers the instrument one X11 UI in its own binary, with the features it
// needs and the interfaces it gives.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace tobrin_test {
namespace {

std::set<std::string> Uris(LilvNodes* nodes) {
  std::set<std::string> out;
  LILV_FOREACH(nodes, it, nodes) out.insert(lilv_node_as_uri(lilv_nodes_get(nodes, it)));
  lilv_nodes_free(nodes);
  return out;
}

TEST(UiDescription, TheInstrumentOffersItsOwnX11WindowInItsOwnBinary) {
  setenv("LV2_PATH", TOBRIN_LV2_PATH, 1);
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  LilvNode* pluginUri = lilv_new_uri(world, "urn:tobrin:lv2:tobrin");
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
  ASSERT_NE(plugin, nullptr);
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  ASSERT_EQ(lilv_uis_size(uis), 1u);
  const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
  EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), "urn:tobrin:lv2:tobrin#ui");
  LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
  EXPECT_TRUE(lilv_ui_is_a(ui, x11));
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
  EXPECT_EQ(std::filesystem::path(binary).filename(), "tobrin_ui.so");
  EXPECT_TRUE(std::filesystem::exists(binary)) << binary;
  lilv_free(binary);

  LilvNode* uiNode = lilv_new_uri(world, "urn:tobrin:lv2:tobrin#ui");
  LilvNode* required = lilv_new_uri(world, LV2_CORE__requiredFeature);
  LilvNode* optional = lilv_new_uri(world, LV2_CORE__optionalFeature);
  LilvNode* extension = lilv_new_uri(world, LV2_CORE__extensionData);
  EXPECT_EQ(Uris(lilv_world_find_nodes(world, uiNode, required, nullptr)),
            (std::set<std::string>{LV2_URID__map, LV2_UI__idleInterface}));
  EXPECT_EQ(Uris(lilv_world_find_nodes(world, uiNode, optional, nullptr)),
            (std::set<std::string>{LV2_UI__parent, LV2_UI__resize, "http://lv2plug.in/ns/ext/options#options"}));
  EXPECT_EQ(Uris(lilv_world_find_nodes(world, uiNode, extension, nullptr)),
            (std::set<std::string>{LV2_UI__idleInterface, LV2_UI__resize}));
  // The kit instrument has no window of this one's.
  LilvNode* kitUri = lilv_new_uri(world, "urn:tobrin:lv2:kit");
  if (const LilvPlugin* kit = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), kitUri)) {
    LilvUIs* kitUis = lilv_plugin_get_uis(kit);
    EXPECT_EQ(kitUis == nullptr ? 0u : lilv_uis_size(kitUis), 0u);
    lilv_uis_free(kitUis);
  }
  for (LilvNode* node : {pluginUri, x11, uiNode, required, optional, extension, kitUri}) lilv_node_free(node);
  lilv_uis_free(uis);
  lilv_world_free(world);
}

}  // namespace
}  // namespace tobrin_test
