// The compiled-in curves of parameter application (engine/include/engine/generated/)
// against the literal model, which evaluates pow and exp as it goes: every
// fade length byte of every group, and the hold decay of a new instance.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

TEST(CompiledCurves, EveryFadeLengthByteEqualsTheLiteralPower) {
  ModuleMachine machine;
  reference::ReferenceMachine model;
  model.Setup();
  for (uint32_t v = 0; v <= 254; ++v) {
    ParameterBlock block = EmptyBlock();
    for (int osc = 1; osc <= 3; ++osc) WriteParameter(block, GroupIndex(osc, GroupField::FadeLength), v);
    machine.Apply(block);
    model.ApplyParameters(block.bytes);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(Bits(machine.Voice().fadeLength[k]), Bits(model.Voice().fadeLength[k]))
          << "AmpLen1 of oscillator " << k + 1 << " = " << v;
  }
}

TEST(CompiledCurves, HoldDecayEqualsTheLiteralExponential) {
  ModuleMachine machine;
  const reference::ReferenceMachine model;
  EXPECT_EQ(Bits(machine.Voice().holdDecay), Bits(model.Voice().holdDecay));
}

}  // namespace
}  // namespace tobrin::engine_test
