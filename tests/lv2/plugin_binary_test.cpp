// The plugin binary and its instantiation: one exported descriptor, and
// refusals where the host cannot be served.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include "lv2/plugin_uris.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

TEST(PluginBinary, ExportsOnlyTheDescriptorForIndexZero) {
  void* library = dlopen(TOBRIN_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto descriptorFunction = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
  ASSERT_NE(descriptorFunction, nullptr);
  const LV2_Descriptor* descriptor = descriptorFunction(0);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_STREQ(descriptor->URI, lv2::kPluginUri);
  EXPECT_EQ(descriptorFunction(1), nullptr);
  for (const char* hidden : {"GetInfo", "CreateMachine", "_ZN6tobrin15ApplyParametersERNS_10VoiceStateERKNS_14ParameterBlockE"}) {
    EXPECT_EQ(dlsym(library, hidden), nullptr) << hidden;
  }
  dlclose(library);
}

TEST(PluginBinary, RefusesHostsWithoutUridMapAndUnservableRates) {
  const LilvPlugin* plugin = PluginWorld::Get().Plugin();
  ASSERT_NE(plugin, nullptr);
  const LV2_Feature* none[] = {nullptr};
  EXPECT_EQ(lilv_plugin_instantiate(plugin, 44100.0, none), nullptr);
  const LV2_Feature* features[] = {PluginWorld::Get().Mapper().Feature(), nullptr};
  for (const double rate : {0.0, -48000.0, 100.0, 20000000.0}) {
    EXPECT_EQ(lilv_plugin_instantiate(plugin, rate, features), nullptr) << rate;
  }
  for (const double rate : {8000.0, 44100.0, 192000.0}) {
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    EXPECT_NE(instance, nullptr) << rate;
    if (instance != nullptr) lilv_instance_free(instance);
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
