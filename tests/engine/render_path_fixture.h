// A value-parameterised fixture for tests that must hold on every render
// path: the parameter is a RenderPath, or a tuple that starts with one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <type_traits>

#include "engine/cpu_features.h"
#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {

// Before each test, switches the engine linked into this program to the
// parameter's path (the Baseline instances' engine); afterwards allows the
// AVX2 paths again, so that later tests see the detected choice. Create the
// instances in the test body, after this SetUp.
template <typename Param>
class RenderPathFixture : public testing::TestWithParam<Param> {
 protected:
  static RenderPath Path() {
    if constexpr (std::is_same_v<Param, RenderPath>)
      return testing::TestWithParam<Param>::GetParam();
    else
      return std::get<0>(testing::TestWithParam<Param>::GetParam());
  }

  void SetUp() override {
    AllowRenderAvx2ForTesting(Path() == RenderPath::Detected);
    if (Path() == RenderPath::Baseline) {
      ASSERT_FALSE(RenderUsesAvx2()) << "the switch did not turn the AVX2 paths off";
    }
  }
  void TearDown() override { AllowRenderAvx2ForTesting(true); }
};

// Test name suffix for a RenderPath parameter: "Baseline", "Detected".
inline std::string RenderPathTestName(const testing::TestParamInfo<RenderPath>& path) {
  return std::string(RenderPathName(path.param));
}

}  // namespace tobrin::engine_test
