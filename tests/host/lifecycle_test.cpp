// CreateMachine and slot 0: what a new instance's header holds, allocation
// through the (replaced) nothrow operator new, forced allocation failure,
// and destruction with and without the release bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_support/operator_new_hook.h"
#include "module/machine_interface.h"
#include "module_under_test.h"

namespace host_tests {
namespace {

using new_hook::kFillByte;

void* HeaderWord(tobrin::MachineBase* machine, std::size_t offset) {
  void* value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(machine) + offset, sizeof value);
  return value;
}

bool IsFill(const void* memory, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(memory);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != kFillByte) return false;
  return true;
}

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadModule();
    create_ = reinterpret_cast<tobrin::CreateMachineFunction>(module_->CreateMachineEntry());
  }
  void TearDown() override { new_hook::FailNextNothrow(0); }

  std::shared_ptr<tobrin::machine_host::Module> module_;
  tobrin::CreateMachineFunction create_ = nullptr;
};

// The test program's operator new(std::nothrow) really is the one the module
// calls: one request per instance, and the instance is the block it handed
// out.
TEST_F(LifecycleTest, ModuleAllocatesThroughTheReplacedNothrowNew) {
  REQUIRE_ALLOCATION_HOOK();
  const std::size_t before = new_hook::NothrowRequests();
  tobrin::MachineBase* machine = create_();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(new_hook::NothrowRequests(), before + 1);
  EXPECT_EQ(new_hook::LastNothrowBlock(), static_cast<void*>(machine));
  EXPECT_EQ(new_hook::LastNothrowSize(), InstanceSize());
  machine->Destroy(1);
  EXPECT_TRUE(new_hook::WatchedReleased());
}

TEST_F(LifecycleTest, FailedAllocationMakesCreateMachineReturnNull) {
  REQUIRE_ALLOCATION_HOOK();
  const std::size_t before = new_hook::NothrowRequests();
  new_hook::FailNextNothrow(1);
  EXPECT_EQ(create_(), nullptr);
  EXPECT_EQ(new_hook::NothrowRequests(), before + 1);  // it did ask
  // The next allocation succeeds again.
  tobrin::MachineBase* machine = create_();
  ASSERT_NE(machine, nullptr);
  machine->Destroy(1);
}

TEST_F(LifecycleTest, HostReportsAFailedCreation) {
  REQUIRE_ALLOCATION_HOOK();
  new_hook::FailNextNothrow(1);
  try {
    module_->CreateInstance();
    ADD_FAILURE() << "CreateInstance succeeded";
  } catch (const tobrin::machine_host::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("could not create an instance"), std::string::npos) << e.what();
  }
}

TEST_F(LifecycleTest, NewInstanceHeader) {
  REQUIRE_ALLOCATION_HOOK();
  tobrin::MachineBase* machine = create_();
  ASSERT_NE(machine, nullptr);
  const std::size_t size = InstanceSize();
  const auto* start = reinterpret_cast<const unsigned char*>(machine);
  const auto* block = static_cast<const unsigned char*>(HeaderWord(machine, tobrin::kParameterValuesOffset));
  // The block lies inside the instance, after the header.
  EXPECT_GE(block, start + tobrin::kHeaderSize);
  EXPECT_LE(block + 34, start + size);
  EXPECT_EQ(HeaderWord(machine, tobrin::kAuxPointer1Offset), nullptr);
  EXPECT_EQ(HeaderWord(machine, tobrin::kAuxPointer2Offset), nullptr);
  // hostReserved1/2 and the block keep what the memory held.
  EXPECT_TRUE(IsFill(start + tobrin::kHostReserved1Offset, tobrin::kHeaderSize - tobrin::kHostReserved1Offset));
  EXPECT_TRUE(IsFill(block, 34));
  EXPECT_NE(HeaderWord(machine, 0), nullptr);  // the table pointer
  machine->Destroy(1);
}

TEST_F(LifecycleTest, InstancesHaveTheirOwnBlocks) {
  tobrin::MachineBase* first = create_();
  tobrin::MachineBase* second = create_();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->parameterValues, second->parameterValues);
  EXPECT_EQ(static_cast<char*>(first->parameterValues) - reinterpret_cast<char*>(first),
            static_cast<char*>(second->parameterValues) - reinterpret_cast<char*>(second));
  // Both instances share one table of operations.
  EXPECT_EQ(HeaderWord(first, 0), HeaderWord(second, 0));
  first->Destroy(1);
  second->Destroy(1);
}

// Whatever the host keeps in its two reserved words survives every
// operation of the instance.
TEST_F(LifecycleTest, OperationsNeverTouchTheHostReservedWords) {
  auto instance = module_->CreateInstance();
  auto* machine = static_cast<tobrin::MachineBase*>(instance->Raw());
  int hostData1 = 0;
  int hostData2 = 0;
  machine->hostReserved1 = &hostData1;
  machine->hostReserved2 = &hostData2;
  instance->Setup();
  PlayNote(*instance);
  std::vector<float> buffer(256);
  instance->Render(buffer.data(), 256);
  instance->ValueText(8, 3);
  instance->Halt();
  instance->HostOp4(1, 2, 3, 4);
  instance->HostOp12(1, 2, 3);
  instance->HostOp18(7);
  EXPECT_EQ(machine->hostReserved1, &hostData1);
  EXPECT_EQ(machine->hostReserved2, &hostData2);
  EXPECT_EQ(machine->auxPointer1, nullptr);
  EXPECT_EQ(machine->auxPointer2, nullptr);
  EXPECT_EQ(machine->parameterValues, static_cast<void*>(instance->Block()));
}

// A note on one instance leaves another silent, and one block's contents
// never reach the other.
TEST_F(LifecycleTest, InstancesAreIndependent) {
  auto playing = module_->CreateInstance();
  auto quiet = module_->CreateInstance();
  playing->Setup();
  quiet->Setup();
  quiet->ClearBlock();
  const std::string quietBlock(reinterpret_cast<const char*>(quiet->Block()), 34);
  PlayNote(*playing);
  std::vector<float> buffer(128, 7.0f);
  EXPECT_FALSE(quiet->Render(buffer.data(), 128));
  EXPECT_EQ(buffer, std::vector<float>(128, 7.0f));
  EXPECT_TRUE(playing->Render(buffer.data(), 128));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(quiet->Block()), 34), quietBlock);
}

// A host instance keeps its module mapped after the host has let go of the
// module itself.
TEST_F(LifecycleTest, InstanceKeepsItsModuleLoaded) {
  auto instance = module_->CreateInstance();
  create_ = nullptr;
  module_.reset();
  instance->Setup();
  PlayNote(*instance);
  std::vector<float> buffer(64);
  EXPECT_TRUE(instance->Render(buffer.data(), 64));
  EXPECT_EQ(instance->ValueText(16, 2), std::optional<std::string>("Square"));
  EXPECT_EQ(instance->GetModule().Parameters().size(), 25u);
}

struct DestroyCase {
  uint32_t flags;
  bool released;
};

// Only bit 0 decides; without it the memory stays for its owner, who can
// still free it.
TEST_F(LifecycleTest, DestroyReleasesTheMemoryOnlyWhenBit0IsSet) {
  REQUIRE_ALLOCATION_HOOK();
  const DestroyCase cases[] = {
      {0, false}, {1, true}, {2, false}, {3, true}, {0x80000000u, false}, {0xFFFFFFFEu, false}, {0xFFFFFFFFu, true},
  };
  for (const DestroyCase& c : cases) {
    SCOPED_TRACE(c.flags);
    tobrin::MachineBase* machine = create_();
    ASSERT_NE(machine, nullptr);
    machine->Setup(nullptr);
    machine->Destroy(c.flags);
    EXPECT_EQ(new_hook::WatchedReleased(), c.released);
    if (!c.released) ::operator delete(static_cast<void*>(machine));
  }
}

TEST_F(LifecycleTest, HostDestroyHandsTheMemoryToTheCaller) {
  REQUIRE_ALLOCATION_HOOK();
  auto instance = module_->CreateInstance();
  void* memory = instance->Raw();
  instance->Destroy(0);
  EXPECT_FALSE(new_hook::WatchedReleased());
  EXPECT_EQ(instance->Raw(), nullptr);
  instance.reset();  // must not destroy a second time
  EXPECT_FALSE(new_hook::WatchedReleased());
  ::operator delete(memory);
  EXPECT_TRUE(new_hook::WatchedReleased());
}

TEST_F(LifecycleTest, DroppingAHostInstanceReleasesIt) {
  REQUIRE_ALLOCATION_HOOK();
  auto instance = module_->CreateInstance();
  EXPECT_EQ(new_hook::LastNothrowBlock(), static_cast<void*>(instance->Raw()));
  instance.reset();
  EXPECT_TRUE(new_hook::WatchedReleased());
}

// Destruction releases only the instance: after every instance has gone, a
// new one still plays from the module's tables, sample for sample as before.
TEST_F(LifecycleTest, ModuleDataOutlivesEveryInstance) {
  auto play = [&] {
    auto instance = module_->CreateInstance();
    instance->Setup();
    PlayNote(*instance);
    std::vector<float> buffer(2048);
    EXPECT_TRUE(instance->Render(buffer.data(), static_cast<int32_t>(buffer.size())));
    return buffer;
  };
  const std::vector<float> first = play();
  const std::vector<float> second = play();
  EXPECT_EQ(first, second);
  bool audible = false;
  for (float sample : first) audible = audible || sample != 0.0f;
  EXPECT_TRUE(audible);
}

}  // namespace
}  // namespace host_tests
