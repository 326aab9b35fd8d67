// Both instruments refuse a sample rate the rate converter cannot serve and
// say why through the host's log; a rate they serve logs nothing.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/lv2/kit_host.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

struct Refused {
  double rate;
  const char* shown;  // the rate as the message gives it
};

TEST(RefusedRates, AreLoggedByEveryInstrument) {
  const Refused cases[] = {{100.0, "100 Hz"},   {500.0, "500 Hz"}, {2e6, "2000000 Hz"},
                           {0.0, "0 Hz"},       {-44100.0, "-44100 Hz"},
                           {std::numeric_limits<double>::infinity(), "inf Hz"}};
  for (const Refused& c : cases) {
    const std::string expected = std::string("cannot run at a sample rate of ") + c.shown;
    PluginRunner single(c.rate);
    EXPECT_FALSE(single.Valid()) << c.rate;
    ASSERT_EQ(single.Log().size(), 1u) << c.rate;
    EXPECT_EQ(single.Log()[0].rfind("Tobrin: " + expected, 0), 0u) << single.Log()[0];
    for (const lv2::KitVariant* variant : KitVariants()) {
      KitRunner kit(c.rate, false, *variant);
      EXPECT_FALSE(kit.Valid()) << c.rate;
      ASSERT_EQ(kit.Log().size(), 1u) << c.rate;
      EXPECT_EQ(kit.Log()[0].rfind(std::string(variant->name) + ": " + expected, 0), 0u) << kit.Log()[0];
    }
  }
  for (const double rate : {44100.0, 48000.0, 47999.5}) {
    PluginRunner single(rate);
    EXPECT_TRUE(single.Valid() && single.Log().empty()) << rate;
    for (const lv2::KitVariant* variant : KitVariants()) {
      KitRunner kit(rate, false, *variant);
      EXPECT_TRUE(kit.Valid() && kit.Log().empty()) << variant->name << " at " << rate;
    }
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
