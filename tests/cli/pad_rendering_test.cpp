// The pack's thread pool, in process (so that ThreadSanitizer sees it):
// velocity layers tile 1..127, and the notes are the same on any number of
// threads.
#include <gtest/gtest.h>

#include "cli/module_voice.h"
#include "cli/pad_rendering.h"
#include "cli/module_loading.h"

namespace tobrin_cli {
namespace {

TEST(PackThreads, LayersTileTheVelocities) {
  for (int count = 1; count <= kMaxLayers; ++count) {
    const std::vector<VelocityLayer> layers = VelocityLayers(count);
    ASSERT_EQ(layers.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(layers.front().lowVelocity, 1);
    EXPECT_EQ(layers.back().highVelocity, 127);
    EXPECT_EQ(layers.back().Trigger(), 254);
    for (std::size_t k = 0; k < layers.size(); ++k) {
      EXPECT_LE(layers[k].lowVelocity, layers[k].highVelocity) << count << " layers, layer " << k;
      if (k > 0) {
        EXPECT_EQ(layers[k].lowVelocity, layers[k - 1].highVelocity + 1) << count << " layers, layer " << k;
      }
    }
  }
}

TEST(PackThreads, NotesDoNotDependOnTheThreadCount) {
  auto module = LoadModule(TOBRIN_MODULE_PATH);
  const ParameterList parameters = ModuleParameters(*module);
  std::vector<ParameterValues> pads;
  for (int64_t f1 : {90, 400, 2000}) {
    ParameterValues values = DefaultValues(parameters);
    values[1] = f1;
    values[7] = 30;  // AmpLen1:1: short notes
    pads.push_back(values);
  }
  pads[2][8] = 1;  // a noise pad
  const std::vector<VelocityLayer> layers = VelocityLayers(3);
  const auto one = RenderPadLayers(*module, pads, layers, 1, 44100, {});
  const auto many = RenderPadLayers(*module, pads, layers, 4, 44100, {});
  ASSERT_EQ(one.size(), 9u);
  ASSERT_EQ(many.size(), 9u);
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_GT(one[i].samples.size(), 1000u) << i;
    EXPECT_EQ(one[i].samples, many[i].samples) << i;
  }
}

}  // namespace
}  // namespace tobrin_cli
