// The real-time entry points allocate nothing: Render, ApplyParameters and
// ValueText of the loaded module, over notes that reach every mode, the
// noise source and the hold, and over every parameter index and a wide
// spread of values. The first Setup, which builds the bank, allocates
// nothing either. The counter is first shown to see allocations at all,
// including the module's own. Releases count as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "test_support/allocation_guard.h"
#include "tests/engine/engine_test_support.h"

namespace tobrin::engine_test {
namespace {

using test_support::AllocationWindow;

// Runs first: the bank is not built yet in this program.
TEST(Allocation, FirstSetupBuildsTheBankWithoutTheHeap) {
  MachineBase* machine = CreateModuleMachine();
  ASSERT_NE(machine, nullptr);
  AllocationWindow window;
  machine->Setup(nullptr);
  EXPECT_EQ(window.Close(), 0u);
  machine->Destroy(1);
}

TEST(Allocation, TheCounterSeesDeliberateAllocations) {
  {
    AllocationWindow window;
    int* volatile block = new int(7);
    EXPECT_GE(window.Close(), 1u) << "operator new";
    delete block;
  }
  {
    AllocationWindow window;
    void* volatile block = std::malloc(32);
    EXPECT_GE(window.Close(), 1u) << "malloc";
    std::free(block);
  }
  {
    AllocationWindow window;
    MachineBase* machine = CreateModuleMachine();
    EXPECT_GE(window.Close(), 1u) << "the module's CreateMachine allocates through the replacements";
    machine->Destroy(1);
  }
}

// Blocks that together start notes in every mode, with noise, with sweeps
// into the hold, with loud retriggers and with values outside the ranges.
std::vector<ParameterBlock> Session() {
  std::vector<ParameterBlock> blocks;
  for (uint32_t mode = 0; mode <= 4; ++mode) {
    ParameterBlock block = DefaultsBlock(mode % 2 == 0 ? 255 : 128);
    for (int osc = 1; osc <= 3; ++osc) {
      WriteParameter(block, GroupIndex(osc, GroupField::Amplitude), 254);
      WriteParameter(block, GroupIndex(osc, GroupField::FadeLength), 5u + 3u * mode);
      WriteParameter(block, GroupIndex(osc, GroupField::SweepSteepness), mode == 4 ? 65535u : 500u);
      WriteParameter(block, GroupIndex(osc, GroupField::StartFrequency), mode == 4 ? 60u : 20000u);
    }
    WriteParameter(block, kF1WaveIndex, mode == 1 ? 9u : mode);
    WriteParameter(block, kF2WaveIndex, mode == 3 ? 7u : mode % 3);
    WriteParameter(block, kF3ModeIndex, mode);
    blocks.push_back(block);
    blocks.push_back(block);  // retrigger while sounding
    ParameterBlock change = EmptyBlock();
    WriteParameter(change, GroupIndex(1, GroupField::FadeEnd), 2);
    WriteParameter(change, GroupIndex(2, GroupField::FadeStart), 254);
    blocks.push_back(change);
  }
  return blocks;
}

TEST(Allocation, ApplyParametersAndRenderAllocateNothing) {
  ModuleMachine machine;
  MachineBase* raw = static_cast<MachineBase*>(machine.Host().Raw());
  const std::vector<ParameterBlock> blocks = Session();
  std::vector<float> buffer(5000);
  const int32_t sizes[] = {0, 1, 7, 256, 4096, 333};

  AllocationWindow window;
  int calls = 0;
  for (const ParameterBlock& block : blocks) {
    std::memcpy(raw->parameterValues, block.bytes, sizeof block.bytes);
    raw->ApplyParameters();
    for (int32_t size : sizes) calls += raw->Render(buffer.data(), size, 0) ? 1 : 0;
  }
  EXPECT_EQ(window.Close(), 0u);
  EXPECT_GT(calls, 0);
}

TEST(Allocation, ValueTextAllocatesNothing) {
  ModuleMachine machine;
  MachineBase* raw = static_cast<MachineBase*>(machine.Host().Raw());
  AllocationWindow window;
  int texts = 0;
  for (int32_t index = -2; index <= 27; ++index)
    for (int32_t value = -300; value <= 70000; value += value < 300 ? 1 : 997) texts += raw->ValueText(index, value) != nullptr ? 1 : 0;
  EXPECT_EQ(window.Close(), 0u);
  EXPECT_GT(texts, 0);
}

}  // namespace
}  // namespace tobrin::engine_test
