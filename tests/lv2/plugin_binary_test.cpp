// The plugin binary and its instantiation: one exported descriptor, and
// refusals where the host cannot be served.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include "lv2/kit_plugin_uris.h"
#include "lv2/plugin_uris.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

// The bundle's one binary: the three instruments' descriptors, nothing else.
TEST(PluginBinary, ExportsOnlyTheDescriptorsOfTheInstruments) {
  // RTLD_NOW resolves the binary's undefined symbols at load, so a missing one fails here with the
  // dlerror text and not at some later call.
  void* library = dlopen(TOBRIN_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto descriptorFunction = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
  ASSERT_NE(descriptorFunction, nullptr);
  // The index order is fixed: 0 is the single-sound instrument, 1 the kit, 2 the stereo kit. The
  // case table of the next test picks its descriptors by the same numbers.
  const LV2_Descriptor* descriptor = descriptorFunction(0);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_STREQ(descriptor->URI, lv2::kPluginUri);
  const LV2_Descriptor* kit = descriptorFunction(1);
  ASSERT_NE(kit, nullptr);
  EXPECT_STREQ(kit->URI, lv2::kKitPluginUri);
  const LV2_Descriptor* stereoKit = descriptorFunction(2);
  ASSERT_NE(stereoKit, nullptr);
  EXPECT_STREQ(stereoKit->URI, lv2::kStereoKitPluginUri);
  // A host counts up from 0 until it gets null, so the first index past the end must give it; the
  // largest uint32_t must do so too.
  EXPECT_EQ(descriptorFunction(3), nullptr);
  EXPECT_EQ(descriptorFunction(0xFFFFFFFFu), nullptr);
  // dlsym looks names up exactly as they are spelled in the symbol table, so the C++ function has
  // to be given by its mangled name.
  for (const char* hidden : {"GetInfo", "CreateMachine", "_ZN6tobrin15ApplyParametersERNS_10VoiceStateERKNS_14ParameterBlockE"}) {
    EXPECT_EQ(dlsym(library, hidden), nullptr) << hidden;
  }
  dlclose(library);
}

// A host without a required feature gets no instance and a log line that
// names the feature, from each instrument.
TEST(PluginBinary, SaysWhichRequiredFeatureIsMissing) {
  void* library = dlopen(TOBRIN_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto descriptors = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
  ASSERT_NE(descriptors, nullptr);
  // Row two offers neither the map nor the worker schedule and expects the map to be named, so the
  // map has to be checked first.
  const struct {
    uint32_t index;
    bool withMap;
    const char* expected;
  } cases[] = {
      {0, false, "Tobrin: missing feature http://lv2plug.in/ns/ext/urid#map"},
      {1, false, "Tobrin Kit: missing feature http://lv2plug.in/ns/ext/urid#map"},
      {1, true, "Tobrin Kit: missing feature http://lv2plug.in/ns/ext/worker#schedule"},
      {2, true, "Tobrin Kit Stereo: missing feature http://lv2plug.in/ns/ext/worker#schedule"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    const LV2_Feature* withMap[] = {log.Feature(), PluginWorld::Get().Mapper().Feature(), nullptr};
    const LV2_Feature* withoutMap[] = {log.Feature(), nullptr};
    const LV2_Descriptor* descriptor = descriptors(c.index);
    ASSERT_NE(descriptor, nullptr);
    // Called straight through the descriptor, without a LilvInstance around it, so an unexpected
    // handle goes back through the descriptor's own cleanup.
    LV2_Handle handle = descriptor->instantiate(descriptor, 44100.0, "/nowhere", c.withMap ? withMap : withoutMap);
    EXPECT_EQ(handle, nullptr) << c.expected;
    if (handle != nullptr) descriptor->cleanup(handle);
    ASSERT_EQ(log.Messages().size(), 1u) << c.expected;
    // rfind from position 0 can match only at the start, which makes this a prefix test: text
    // after the feature's URI is allowed.
    EXPECT_EQ(log.Messages()[0].rfind(c.expected, 0), 0u) << log.Messages()[0];
  }
  dlclose(library);
}

TEST(PluginBinary, RefusesHostsWithoutUridMapAndUnservableRates) {
  const LilvPlugin* plugin = PluginWorld::Get().Plugin();
  ASSERT_NE(plugin, nullptr);
  const LV2_Feature* none[] = {nullptr};
  EXPECT_EQ(lilv_plugin_instantiate(plugin, 44100.0, none), nullptr);
  const LV2_Feature* features[] = {PluginWorld::Get().Mapper().Feature(), nullptr};
  // These values lie well outside the accepted range; the exact limits, somewhere in 100 to 8000
  // and in 192000 to 20000000, are not pinned down here.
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
