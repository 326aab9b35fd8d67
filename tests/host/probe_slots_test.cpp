// The host library against a module laid out by hand: every operation
// reaches its own slot with the instance and the arguments in order, the
// description is read field by field, and the block is the header's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/probe_counters.h"
#include "machine_host/machine_host.h"

namespace host_tests {
namespace {

// Finds the record that the probe library keeps of the calls it receives. The caller must have
// loaded the probe already, and gets null if it has not or if the symbol is absent.
ProbeCounters* Counters() {
  // RTLD_NOLOAD gives a handle only to a library that is already in the process, so this cannot
  // bring in a probe that the test did not load.
  void* handle = dlopen(HOST_FIXTURE_PROBE, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  void* symbol = dlsym(handle, "ProbeCountersOf");
  // Gives back only the reference taken above. The library, and the address just looked up, stay
  // valid while the caller's Module keeps it loaded.
  dlclose(handle);
  if (symbol == nullptr) return nullptr;
  ProbeCountersFunction countersOf;
  // dlsym returns an object pointer, and copying its bytes avoids a cast to a function pointer.
  std::memcpy(&countersOf, &symbol, sizeof countersOf);
  return countersOf();
}

TEST(ProbeModule, DescriptionIsReadFieldByField) {
  auto module = tobrin::machine_host::Module::Load(HOST_FIXTURE_PROBE);
  EXPECT_STREQ(module->Description().fullName, "probe");
  EXPECT_STREQ(module->Description().shortName, "Probe");
  EXPECT_STREQ(module->Description().author, "tests");
  // Stops the test here if the list is empty, because element 0 is read next.
  ASSERT_EQ(module->Parameters().size(), 1u);
  const tobrin::machine_host::Parameter& level = module->Parameters()[0];
  EXPECT_EQ(level.name, "Level");
  EXPECT_EQ(level.description, "Probe level");
  EXPECT_EQ(level.kind, 3);
  EXPECT_EQ(level.minimum, 1);
  EXPECT_EQ(level.maximum, 1000);
  EXPECT_EQ(level.defaultValue, 500);
  EXPECT_EQ(module->BlockSize(), 2u);
}

// One call through the host library and the trace it must leave in the probe. Results of bool and
// int32_t are both widened to int64_t so that they fit one field.
struct SlotCase {
  const char* name;
  int slot;
  std::function<int64_t(tobrin::machine_host::Instance&)> call;  // returns what the operation returned (0 for void)
  std::vector<int32_t> arguments;
  int64_t expected;
};

TEST(ProbeModule, EveryOperationReachesItsSlotWithItsArguments) {
  auto module = tobrin::machine_host::Module::Load(HOST_FIXTURE_PROBE);
  ProbeCounters* counters = Counters();
  ASSERT_NE(counters, nullptr);
  auto instance = module->CreateInstance();
  float buffer[8] = {};
  // Most argument values begin with their slot number and differ from each other, such as 161, 162
  // and 163 for slot 16, so a wrong slot or a swapped pair shows. ValueText yields 1 when the text
  // is "7", the value passed in.
  const std::vector<SlotCase> cases = {
      {"Setup", 1, [](tobrin::machine_host::Instance& i) { i.Setup(); return int64_t{0}; }, {}, 0},
      {"ApplyParameters", 2, [](tobrin::machine_host::Instance& i) { i.ApplyParameters(); return int64_t{0}; }, {}, 0},
      {"Render", 3, [&](tobrin::machine_host::Instance& i) { return int64_t{i.Render(buffer, 8, 5)}; }, {8, 5}, 1},
      {"HostOp4", 4, [](tobrin::machine_host::Instance& i) { return int64_t{i.HostOp4(41, 42, 43, 44)}; }, {41, 42, 43, 44}, 1},
      {"Halt", 5, [](tobrin::machine_host::Instance& i) { i.Halt(); return int64_t{0}; }, {}, 0},
      {"HostOp6", 6, [](tobrin::machine_host::Instance& i) { i.HostOp6(61); return int64_t{0}; }, {61}, 0},
      {"HostOp7", 7, [](tobrin::machine_host::Instance& i) { i.HostOp7(); return int64_t{0}; }, {}, 0},
      {"HostOp8", 8, [](tobrin::machine_host::Instance& i) { i.HostOp8(81); return int64_t{0}; }, {81}, 0},
      {"HostOp9", 9, [](tobrin::machine_host::Instance& i) { i.HostOp9(91); return int64_t{0}; }, {91}, 0},
      {"HostOp10", 10, [](tobrin::machine_host::Instance& i) { i.HostOp10(101); return int64_t{0}; }, {101}, 0},
      {"HostOp11", 11, [](tobrin::machine_host::Instance& i) { return int64_t{i.HostOp11(111)}; }, {111}, 1},
      {"HostOp12", 12, [](tobrin::machine_host::Instance& i) { i.HostOp12(121, 122, 123); return int64_t{0}; }, {121, 122, 123}, 0},
      {"HostOp13", 13, [](tobrin::machine_host::Instance& i) { i.HostOp13(131); return int64_t{0}; }, {131}, 0},
      {"ValueText", 14, [](tobrin::machine_host::Instance& i) { return int64_t{i.ValueText(0, 7).value_or("") == "7"}; }, {0, 7}, 1},
      {"HostOp15", 15, [](tobrin::machine_host::Instance& i) { return int64_t{i.HostOp15()}; }, {}, 15},
      {"HostOp16", 16, [](tobrin::machine_host::Instance& i) { return int64_t{i.HostOp16(161, 162, 163)}; }, {161, 162, 163}, 1},
      {"HostOp17", 17, [](tobrin::machine_host::Instance& i) { i.HostOp17(); return int64_t{0}; }, {}, 0},
      {"HostOp18", 18, [](tobrin::machine_host::Instance& i) { return int64_t{i.HostOp18(100)}; }, {100}, 118},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, a call that never reached the probe would be judged by the record of the
    // case before it.
    counters->last = ProbeCall{};
    EXPECT_EQ(c.call(*instance), c.expected);
    EXPECT_EQ(counters->last.slot, c.slot);
    EXPECT_EQ(counters->last.instance, instance->Raw());
    // All four recorded positions are compared. Those beyond the case's own arguments must be 0,
    // so Setup expects four zeros and Render expects 8, 5, 0, 0.
    for (std::size_t a = 0; a < 4; ++a)
      EXPECT_EQ(counters->last.arguments[a], a < c.arguments.size() ? c.arguments[a] : 0) << "argument " << a;
  }
  EXPECT_EQ(counters->last.slot, 18);
  EXPECT_EQ(buffer[7], 7.0f);  // Render wrote through the buffer it was given
}

TEST(ProbeModule, WritesLandInTheHeadersBlockAndDestroyReleases) {
  auto module = tobrin::machine_host::Module::Load(HOST_FIXTURE_PROBE);
  ProbeCounters* counters = Counters();
  ASSERT_NE(counters, nullptr);
  auto instance = module->CreateInstance();
  // 0x0302 is 770, within 1 to 1000, and its two bytes differ, so their order in the block is
  // visible.
  instance->SetParameter("Level", 0x0302);
  void* block;
  // Takes the block pointer from the instance's own memory, 8 bytes in, instead of asking the host
  // library where it writes.
  std::memcpy(&block, static_cast<char*>(instance->Raw()) + 8, sizeof block);
  EXPECT_EQ(static_cast<unsigned char*>(block)[0], 0x02);
  EXPECT_EQ(static_cast<unsigned char*>(block)[1], 0x03);
  EXPECT_THROW(instance->SetParameter("Level", 1001), tobrin::machine_host::HostError);

  // The count may already include instances destroyed by other tests, so only the increase is
  // checked.
  const int before = counters->destroyed;
  // Saved because the instance cannot be asked after reset. The address is only compared, never
  // read through.
  const void* raw = instance->Raw();
  instance.reset();
  EXPECT_EQ(counters->last.slot, 0);
  EXPECT_EQ(counters->last.instance, raw);
  EXPECT_EQ(counters->last.flags, 1u);
  EXPECT_EQ(counters->destroyed, before + 1);
}

}  // namespace
}  // namespace host_tests
