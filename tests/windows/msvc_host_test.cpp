// The module as a host built with MSVC sees it: its operations called
// through a hand-made function table, on 32-bit Windows as thiscall
// functions from a stack aligned to 4 bytes only. The results must equal
// those of the host library.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine_host/machine_host.h"
#include "msvc_style_host.h"
#include "params/parameter_block.h"

namespace windows_tests {
namespace {

constexpr int32_t kBlock = 256;

// The DLL that the MSVC-style host loads: TOBRIN_TEST_MODULE when set (a
// DLL as shipped), the build's own otherwise. The host library's reference
// renders always come from the build's own.
std::string ModuleUnderTest() {
  const char* path = std::getenv("TOBRIN_TEST_MODULE");
  return path != nullptr && *path != '\0' ? path : TOBRIN_MODULE_PATH;
}

// Every parameter at its default, Trigger 128.
tobrin::ParameterBlock DefaultKick() {
  tobrin::ParameterBlock block{};
  tobrin::ClearParameterBlock(block);
  for (std::size_t i = 1; i < tobrin::kParameterCount; ++i)
    tobrin::WriteParameter(block, i, static_cast<uint32_t>(tobrin::kParameters[i].defaultValue));
  tobrin::WriteParameter(block, tobrin::kTriggerIndex, 128);
  return block;
}

// The default kick as the host library renders it, call by call until the
// first false one.
std::vector<float> HostLibraryKick() {
  auto instance = tobrin::machine_host::Module::Load(TOBRIN_MODULE_PATH)->CreateInstance();
  instance->Setup();
  const tobrin::ParameterBlock block = DefaultKick();
  std::memcpy(instance->Block(), block.bytes, sizeof block.bytes);
  instance->ApplyParameters();
  std::vector<float> samples;
  float buffer[kBlock];
  while (instance->Render(buffer, kBlock)) samples.insert(samples.end(), buffer, buffer + kBlock);
  return samples;
}

void ExpectSameBits(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  ASSERT_GT(actual.size(), 0u);
  for (std::size_t n = 0; n < actual.size(); ++n)
    ASSERT_EQ(std::bit_cast<uint32_t>(actual[n]), std::bit_cast<uint32_t>(expected[n])) << "sample " << n;
}

TEST(MsvcStyleHost, TheTypedTableRendersWhatTheHostLibraryRenders) {
  MsvcStyleModule module(ModuleUnderTest());
  EXPECT_EQ(module.ParameterCount(), 25);
  MsvcInstanceHeader* instance = module.Create();
  ASSERT_NE(instance, nullptr);
  const MsvcInterfaceTable& table = *instance->table;
  table.setup(instance, nullptr);
  const tobrin::ParameterBlock block = DefaultKick();
  std::memcpy(instance->parameterValues, block.bytes, sizeof block.bytes);
  table.applyParameters(instance);
  std::vector<float> samples;
  float buffer[kBlock];
  while (table.render(instance, buffer, kBlock, 0)) samples.insert(samples.end(), buffer, buffer + kBlock);
  EXPECT_FALSE(table.hostOp4(instance, 1, 2, 3, 4));
  EXPECT_FALSE(table.hostOp11(instance, 1));
  EXPECT_FALSE(table.hostOp16(instance, 1, 2, 3));
  EXPECT_EQ(table.hostOp15(instance), 0);
  EXPECT_EQ(table.hostOp18(instance, 5), -1);
  const char* text = table.valueText(instance, 8, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Noise 3");
  table.destroy(instance, 1);
  ExpectSameBits(samples, HostLibraryKick());
}

#if defined(__i386__)
// One slot called through the probe: its 32-bit arguments, the bytes the
// callee must pop (4 per argument), and the expected result in AL (bool) or
// EAX, when the operation returns one.
struct SlotCase {
  const char* name;
  std::size_t slot;
  std::vector<uint32_t> arguments;
  enum { None, Al, Eax } result;
  uint32_t expected;
};

class ThiscallProbe : public testing::Test {
 protected:
  void SetUp() override {
    instance_ = module_.Create();
    ASSERT_NE(instance_, nullptr);
    Call(1, {0});  // Setup(nullptr)
  }
  void TearDown() override {
    if (instance_ != nullptr) instance_->table->destroy(instance_, 1);
  }
  // Calls slot `slot`; checks that the callee popped its arguments.
  uint32_t Call(std::size_t slot, const std::vector<uint32_t>& arguments) {
    uint32_t popped = 0;
    const uint32_t eax = msvc_thiscall_probe(MsvcStyleModule::Slot(instance_, slot), instance_, arguments.data(),
                                             static_cast<uint32_t>(arguments.size()), &popped);
    EXPECT_EQ(popped, 4 * arguments.size()) << "slot " << slot << " did not pop its arguments";
    return eax;
  }
  static uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

  MsvcStyleModule module_{ModuleUnderTest()};
  MsvcInstanceHeader* instance_ = nullptr;
};

TEST_F(ThiscallProbe, EverySlotTakesThisInEcxAndPopsItsArguments) {
  tobrin::ParameterBlock empty{};
  tobrin::ClearParameterBlock(empty);
  std::memcpy(instance_->parameterValues, empty.bytes, sizeof empty.bytes);
  float buffer[16];
  const SlotCase cases[] = {
      {"ApplyParameters", 2, {}, SlotCase::None, 0},
      {"Render while silent", 3, {Address(buffer), 16, 0}, SlotCase::Al, 0},
      {"HostOp4", 4, {1, 2, 3, 4}, SlotCase::Al, 0},
      {"Halt", 5, {}, SlotCase::None, 0},
      {"HostOp6", 6, {1}, SlotCase::None, 0},
      {"HostOp7", 7, {}, SlotCase::None, 0},
      {"HostOp8", 8, {1}, SlotCase::None, 0},
      {"HostOp9", 9, {1}, SlotCase::None, 0},
      {"HostOp10", 10, {1}, SlotCase::None, 0},
      {"HostOp11", 11, {1}, SlotCase::Al, 0},
      {"HostOp12", 12, {1, 2, 3}, SlotCase::None, 0},
      {"HostOp13", 13, {1}, SlotCase::None, 0},
      {"HostOp15", 15, {}, SlotCase::Eax, 0},
      {"HostOp16", 16, {1, 2, 3}, SlotCase::Al, 0},
      {"HostOp17", 17, {}, SlotCase::None, 0},
      {"HostOp18", 18, {5}, SlotCase::Eax, 0xFFFFFFFFu},
      {"Setup", 1, {0}, SlotCase::None, 0},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t eax = Call(c.slot, c.arguments);
    if (c.result == SlotCase::Al) {
      EXPECT_EQ(eax & 0xFFu, c.expected);
    } else if (c.result == SlotCase::Eax) {
      EXPECT_EQ(eax, c.expected);
    }
  }
  // ValueText returns the module's text in EAX.
  const uint32_t text = Call(14, {8, 0});
  ASSERT_NE(text, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(text)), "Sine");
  Call(0, {1});  // Destroy, releasing the memory
  instance_ = nullptr;
}

TEST_F(ThiscallProbe, RendersTheKickFromAMisalignedStackAsTheHostLibraryDoes) {
  const tobrin::ParameterBlock block = DefaultKick();
  std::memcpy(instance_->parameterValues, block.bytes, sizeof block.bytes);
  Call(2, {});
  std::vector<float> samples;
  float buffer[kBlock];
  while ((Call(3, {Address(buffer), static_cast<uint32_t>(kBlock), 0}) & 0xFFu) == 1)
    samples.insert(samples.end(), buffer, buffer + kBlock);
  Call(0, {1});
  instance_ = nullptr;
  ExpectSameBits(samples, HostLibraryKick());
}
#endif

}  // namespace
}  // namespace windows_tests
