// Instance lifetime: what CreateMachine takes, destruction gives back, and
// only when bit 0 of the flag word asks for it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <ostream>

#include "module/percussion_machine.h"
#include "tests/robustness/module_driver.h"
#include "test_support/allocation_guard.h"

namespace {

int64_t HeapBytesInUse() { return tobrin_heap_bytes_in_use(); }

constexpr int64_t kInstanceBytes = static_cast<int64_t>(sizeof(tobrin::PercussionMachine));

// Setup, one note, a few blocks: everything an instance does in a song.
void Play(tobrin::MachineBase& machine) {
  machine.Setup(nullptr);
  auto& block = *static_cast<tobrin::ParameterBlock*>(machine.parameterValues);
  tobrin_test::WriteFullNote(block);
  machine.ApplyParameters();
  tobrin::ClearParameterBlock(block);
  std::array<float, 256> buffer{};
  for (int i = 0; i < 3; ++i) machine.Render(buffer.data(), static_cast<int32_t>(buffer.size()), 0);
  machine.ValueText(7, 57);
  machine.Halt();
}

TEST(Lifetime, TenThousandInstancesGiveBackEveryByte) {
  auto module = tobrin_test::LoadModule();
  const auto create = reinterpret_cast<tobrin::CreateMachineFunction>(module->CreateMachineEntry());
  // The first instance builds the bank; it is kept for the module's life.
  tobrin::MachineBase* first = create();
  ASSERT_NE(first, nullptr);
  Play(*first);
  first->Destroy(1);

  const int64_t before = HeapBytesInUse();
  for (int i = 0; i < 10000; ++i) {
    tobrin::MachineBase* machine = create();
    ASSERT_NE(machine, nullptr);
    Play(*machine);
    machine->Destroy(1);
  }
  // A leak of even one instance in ten thousand would show.
  EXPECT_LT(HeapBytesInUse() - before, kInstanceBytes);
}

TEST(Lifetime, ManyLiveInstancesAtOnceAreIndependentAndAllReleased) {
  auto module = tobrin_test::LoadModule();
  const auto create = reinterpret_cast<tobrin::CreateMachineFunction>(module->CreateMachineEntry());
  constexpr int kLive = 1000;
  std::array<tobrin::MachineBase*, kLive> machines{};
  const int64_t before = HeapBytesInUse();
  for (auto& machine : machines) {
    machine = create();
    ASSERT_NE(machine, nullptr);
    Play(*machine);
  }
  EXPECT_GE(HeapBytesInUse() - before, kLive * kInstanceBytes);
  for (int i = 1; i < kLive; ++i) EXPECT_NE(machines[static_cast<std::size_t>(i)]->parameterValues, machines[0]->parameterValues);
  for (auto* machine : machines) machine->Destroy(1);
  EXPECT_LT(HeapBytesInUse() - before, kInstanceBytes);
}

// Bit 0 alone decides: the other bits are ignored.
struct DestroyCase {
  uint32_t flags;
  bool releases;
};

// Shown by GoogleTest and ctest instead of the struct's bytes.
void PrintTo(const DestroyCase& destroy, std::ostream* out) {
  *out << "flags " << destroy.flags << (destroy.releases ? ", released" : ", kept");
}

class DestroyFlags : public testing::TestWithParam<DestroyCase> {};

TEST_P(DestroyFlags, BitZeroDecidesWhetherTheMemoryIsReleased) {
  auto module = tobrin_test::LoadModule();
  const auto create = reinterpret_cast<tobrin::CreateMachineFunction>(module->CreateMachineEntry());
  tobrin::MachineBase* warmUp = create();
  Play(*warmUp);
  warmUp->Destroy(1);

  const int64_t before = HeapBytesInUse();
  tobrin::MachineBase* machine = create();
  ASSERT_NE(machine, nullptr);
  Play(*machine);
  void* memory = machine;
  machine->Destroy(GetParam().flags);
  if (GetParam().releases) {
    EXPECT_LT(HeapBytesInUse() - before, kInstanceBytes);
    return;
  }
  EXPECT_GE(HeapBytesInUse() - before, kInstanceBytes);
  // The memory is still the owner's: writing all of it is no use after free
  // (AddressSanitizer would say so), and the owner releases it.
  std::memset(memory, 0x5A, sizeof(tobrin::PercussionMachine));
  ::operator delete(memory);
  EXPECT_LT(HeapBytesInUse() - before, kInstanceBytes);
}

INSTANTIATE_TEST_SUITE_P(Flags, DestroyFlags,
                         testing::Values(DestroyCase{0u, false}, DestroyCase{2u, false}, DestroyCase{0xFFFFFFFEu, false},
                                         DestroyCase{1u, true}, DestroyCase{3u, true}, DestroyCase{0xFFFFFFFFu, true}),
                         [](const testing::TestParamInfo<DestroyCase>& param) {
                           return "Flags" + std::to_string(param.param.flags);
                         });

}  // namespace
