// The 19 operations: MachineBase's defaults, on a test subclass and on the
// module's instance for the slots it keeps, and the six overrides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "test_support/operator_new_hook.h"
#include "module/machine_interface.h"
#include "module_under_test.h"

namespace host_tests {
namespace {

using tobrin::MachineBase;

// MachineBase with nothing overridden.
class DefaultMachine final : public MachineBase {
 public:
  static DefaultMachine* ConstructAt(void* memory) { return ::new (memory) DefaultMachine; }

 private:
  DefaultMachine() = default;
  ~DefaultMachine() = default;
};

constexpr int64_t kNoResult = std::numeric_limits<int64_t>::min();

struct SlotCase {
  int slot;
  const char* name;
  std::function<int64_t(MachineBase&)> call;
  int64_t expected;  // kNoResult for operations without a result
};

template <typename Call>
std::function<int64_t(MachineBase&)> Void(Call call) {
  return [call](MachineBase& m) {
    call(m);
    return kNoResult;
  };
}

// Slots 1 to 18 with MachineBase's default results. Arguments are arbitrary
// and never zero, so that a default that read them would have something to
// act on.
std::vector<SlotCase> DefaultSlots() {
  return {
      {1, "Setup", Void([](MachineBase& m) { m.Setup(&m); }), kNoResult},
      {2, "ApplyParameters", Void([](MachineBase& m) { m.ApplyParameters(); }), kNoResult},
      {3, "Render",
       [](MachineBase& m) {
         float buffer[4] = {1, 2, 3, 4};
         const bool wrote = m.Render(buffer, 4, 1);
         EXPECT_EQ(buffer[0], 1.0f);
         EXPECT_EQ(buffer[3], 4.0f);
         return int64_t{wrote};
       },
       0},
      {4, "HostOp4", [](MachineBase& m) { return int64_t{m.HostOp4(1, -2, 3, 0x7FFFFFFF)}; }, 0},
      {5, "Halt", Void([](MachineBase& m) { m.Halt(); }), kNoResult},
      {6, "HostOp6", Void([](MachineBase& m) { m.HostOp6(6); }), kNoResult},
      {7, "HostOp7", Void([](MachineBase& m) { m.HostOp7(); }), kNoResult},
      {8, "HostOp8", Void([](MachineBase& m) { m.HostOp8(-8); }), kNoResult},
      {9, "HostOp9", Void([](MachineBase& m) { m.HostOp9(9); }), kNoResult},
      {10, "HostOp10", Void([](MachineBase& m) { m.HostOp10(10); }), kNoResult},
      {11, "HostOp11", [](MachineBase& m) { return int64_t{m.HostOp11(11)}; }, 0},
      {12, "HostOp12", Void([](MachineBase& m) { m.HostOp12(12, 13, 14); }), kNoResult},
      {13, "HostOp13", Void([](MachineBase& m) { m.HostOp13(13); }), kNoResult},
      {14, "ValueText", [](MachineBase& m) { return int64_t{m.ValueText(4, 254) == nullptr ? 0 : 1}; }, 0},
      {15, "HostOp15", [](MachineBase& m) { return int64_t{m.HostOp15()}; }, 0},
      {16, "HostOp16", [](MachineBase& m) { return int64_t{m.HostOp16(16, 17, 18)}; }, 0},
      {17, "HostOp17", Void([](MachineBase& m) { m.HostOp17(); }), kNoResult},
      {18, "HostOp18", [](MachineBase& m) { return int64_t{m.HostOp18(18)}; }, -1},
  };
}

TEST(DefaultSlots, EveryDefaultHasItsResultAndTouchesNoState) {
  alignas(DefaultMachine) unsigned char memory[sizeof(DefaultMachine)];
  DefaultMachine* machine = DefaultMachine::ConstructAt(memory);
  int host = 0;
  machine->parameterValues = &host;
  machine->hostReserved1 = &host;
  machine->hostReserved2 = &host;
  const std::string before = Snapshot(machine, sizeof(DefaultMachine));
  for (const SlotCase& c : DefaultSlots()) {
    EXPECT_EQ(c.call(*machine), c.expected) << "slot " << c.slot << " " << c.name;
    EXPECT_EQ(Snapshot(machine, sizeof(DefaultMachine)), before) << "slot " << c.slot << " " << c.name;
  }
  new_hook::Watch(memory, true);
  machine->Destroy(0);
  EXPECT_FALSE(new_hook::WatchedReleased());  // nothing asked to free the caller's buffer
}

// Tells the compiler that code it cannot see reads and writes the bytes at
// `memory`. Bytes a constructor leaves alone have no value the language
// guarantees, and GCC at -O3 drops a fill made before construction as a dead
// store (lifetime DSE). Hidden from the optimiser on both sides of the
// construction, the fill is really made and the bytes are really read back,
// so the test sees what the machine code of the constructor leaves there.
void HideFromTheOptimiser(void* memory) { __asm__ __volatile__("" : : "r"(memory) : "memory"); }

TEST(DefaultSlots, DefaultConstructorSetsTheHeaderOnly) {
  alignas(DefaultMachine) unsigned char memory[sizeof(DefaultMachine)];
  std::memset(memory, new_hook::kFillByte, sizeof memory);
  HideFromTheOptimiser(memory);
  DefaultMachine* machine = DefaultMachine::ConstructAt(memory);
  HideFromTheOptimiser(memory);
  EXPECT_EQ(machine->parameterValues, nullptr);
  EXPECT_EQ(machine->auxPointer1, nullptr);
  EXPECT_EQ(machine->auxPointer2, nullptr);
  for (std::size_t i = tobrin::kHostReserved1Offset; i < tobrin::kHeaderSize; ++i)
    EXPECT_EQ(memory[i], new_hook::kFillByte) << "byte " << i;
  machine->Destroy(0);
}

TEST(DefaultSlots, DefaultDestroyReleasesOnlyWithBit0) {
  REQUIRE_ALLOCATION_HOOK();
  for (const uint32_t flags : {0u, 1u, 2u, 3u}) {
    void* memory = ::operator new(sizeof(DefaultMachine), std::nothrow);
    ASSERT_NE(memory, nullptr);
    DefaultMachine::ConstructAt(memory)->Destroy(flags);
    const bool released = (flags & 1u) != 0;
    EXPECT_EQ(new_hook::WatchedReleased(), released) << flags;
    if (!released) ::operator delete(memory);
  }
}

TEST(DefaultSlots, DefaultBooleansAreTheByteZero) {
  alignas(DefaultMachine) unsigned char memory[sizeof(DefaultMachine)];
  MachineBase* machine = DefaultMachine::ConstructAt(memory);
  float sample = 0;
  EXPECT_EQ(BoolByte([&](int32_t n) { return machine->Render(&sample, n, 0); }, 1), 0);
  EXPECT_EQ(BoolByte([&](int32_t a) { return machine->HostOp4(a, a, a, a); }, 1), 0);
  EXPECT_EQ(BoolByte([&](int32_t a) { return machine->HostOp11(a); }, 1), 0);
  EXPECT_EQ(BoolByte([&](int32_t a) { return machine->HostOp16(a, a, a); }, 1), 0);
  machine->Destroy(0);
}

class ModuleSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadModule();
    instance_ = module_->CreateInstance();
    size_ = InstanceSize();
    instance_->Setup();
    instance_->ClearBlock();
  }
  std::string State() const { return Snapshot(instance_->Raw(), size_); }
  void Trigger() { PlayNote(*instance_); }

  std::shared_ptr<tobrin::machine_host::Module> module_;
  std::unique_ptr<tobrin::machine_host::Instance> instance_;
  std::size_t size_ = 0;
};

// The slots the instance keeps from MachineBase, while a note plays.
TEST_F(ModuleSlotsTest, KeptSlotsHaveTheirDefaultsAndTouchNoState) {
  Trigger();
  const std::string before = State();
  for (const SlotCase& c : DefaultSlots()) {
    if (c.slot == 1 || c.slot == 2 || c.slot == 3 || c.slot == 5 || c.slot == 14) continue;
    EXPECT_EQ(c.call(*static_cast<MachineBase*>(instance_->Raw())), c.expected) << "slot " << c.slot << " " << c.name;
    EXPECT_EQ(State(), before) << "slot " << c.slot << " " << c.name;
  }
  // The note is still there.
  std::vector<float> buffer(64);
  EXPECT_TRUE(instance_->Render(buffer.data(), 64));
}

TEST_F(ModuleSlotsTest, HostCallsReachTheKeptSlots) {
  const std::string before = State();
  EXPECT_FALSE(instance_->HostOp4(1, 2, 3, 4));
  instance_->HostOp6(1);
  instance_->HostOp7();
  instance_->HostOp8(1);
  instance_->HostOp9(1);
  instance_->HostOp10(1);
  EXPECT_FALSE(instance_->HostOp11(1));
  instance_->HostOp12(1, 2, 3);
  instance_->HostOp13(1);
  EXPECT_EQ(instance_->HostOp15(), 0);
  EXPECT_FALSE(instance_->HostOp16(1, 2, 3));
  instance_->HostOp17();
  EXPECT_EQ(instance_->HostOp18(1), -1);
  EXPECT_EQ(State(), before);
}

// The six overrides, each by a behaviour the default could not show.
TEST(ModuleOverrides, SetupWritesTheVoiceState) {
  auto module = LoadModule();
  auto instance = module->CreateInstance();
  const std::size_t size = InstanceSize();
  const std::string fresh = Snapshot(instance->Raw(), size);
  instance->Setup(reinterpret_cast<const void*>(0x1234));  // the argument is ignored
  EXPECT_NE(Snapshot(instance->Raw(), size), fresh);
}

TEST_F(ModuleSlotsTest, RenderWritesNothingBeforeANote) {
  std::vector<float> buffer(32, 7.0f);
  EXPECT_EQ(BoolByte([&](int32_t n) { return instance_->Render(buffer.data(), n); }, 32), 0);
  EXPECT_EQ(buffer, std::vector<float>(32, 7.0f));
}

TEST_F(ModuleSlotsTest, ApplyParametersStartsANoteAndRenderWritesExactlyTheCount) {
  Trigger();
  const float sentinel = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> buffer(300, sentinel);
  EXPECT_EQ(BoolByte([&](int32_t n) { return instance_->Render(buffer.data(), n, 5); }, 256), 1);
  bool audible = false;
  for (int i = 0; i < 256; ++i) {
    EXPECT_FALSE(std::isnan(buffer[static_cast<std::size_t>(i)])) << i;
    audible = audible || buffer[static_cast<std::size_t>(i)] != 0.0f;
  }
  EXPECT_TRUE(audible);
  for (std::size_t i = 256; i < buffer.size(); ++i) EXPECT_TRUE(std::isnan(buffer[i])) << i;
}

TEST_F(ModuleSlotsTest, HaltSilencesANote) {
  Trigger();
  std::vector<float> buffer(64, 7.0f);
  ASSERT_TRUE(instance_->Render(buffer.data(), 64));
  instance_->Halt();
  std::fill(buffer.begin(), buffer.end(), 7.0f);
  EXPECT_FALSE(instance_->Render(buffer.data(), 64));
  EXPECT_EQ(buffer, std::vector<float>(64, 7.0f));
}

TEST_F(ModuleSlotsTest, ValueTextHasTexts) {
  EXPECT_EQ(instance_->ValueText(4, 254), std::optional<std::string>("1.00"));
  EXPECT_EQ(instance_->ValueText(0, 1), std::nullopt);
}

}  // namespace
}  // namespace host_tests
