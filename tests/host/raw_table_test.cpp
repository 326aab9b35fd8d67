// Every slot called the way a host without our header calls it: the table
// pointer read from the instance, each entry called as a plain function
// with the instance first, as the Itanium ABI passes `this`.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/machine_interface.h"
#include "module_under_test.h"

namespace host_tests {
namespace {

// The entry for `slot` in the instance's table of operations.
template <typename Function>
Function Slot(const void* instance, std::size_t slot) {
  // Under the Itanium ABI the instance begins with the pointer to its table, and entries are one
  // pointer apart, so slot 3 is 24 bytes in where pointers have 8 bytes. Nothing checks Function
  // against the entry: the caller must name the right signature.
  const void* table;
  std::memcpy(&table, instance, sizeof table);
  Function function;
  std::memcpy(&function, static_cast<const char*>(table) + slot * sizeof(void*), sizeof function);
  return function;
}

TEST(RawTable, EverySlotCallsAsAPlainFunction) {
  auto module = LoadModule();
  // No Instance object owns this pointer, so the call to slot 0 at the end is what releases it.
  void* self = tobrin::machine_host::abi::CallCreateMachine(module->CreateMachineEntry());
  ASSERT_NE(self, nullptr);
  void* block;
  std::memcpy(&block, static_cast<char*>(self) + tobrin::kParameterValuesOffset, sizeof block);

  // The order matters: setup, defaults, apply, then a block of marks with only Trigger set, and
  // apply again to start the note.
  Slot<void (*)(void*, const void*)>(self, 1)(self, nullptr);
  WriteDefaults(block);
  Slot<void (*)(void*)>(self, 2)(self);
  WriteNoValueMarks(block);
  static_cast<unsigned char*>(block)[0] = 128;  // Trigger
  Slot<void (*)(void*)>(self, 2)(self);
  static_cast<unsigned char*>(block)[0] = 0;

  using RenderFunction = bool (*)(void*, float*, int32_t, int32_t);
  // 7.0 is a filler that shows whether Render wrote: the samples must change while the note plays
  // and stay as they are after Halt.
  std::vector<float> buffer(64, 7.0f);
  EXPECT_EQ(BoolByte(Slot<RenderFunction>(self, 3), self, buffer.data(), 64, 0), 1);
  EXPECT_NE(buffer, std::vector<float>(64, 7.0f));
  EXPECT_EQ(BoolByte(Slot<bool (*)(void*, int32_t, int32_t, int32_t, int32_t)>(self, 4), self, 1, 2, 3, 4), 0);
  Slot<void (*)(void*)>(self, 5)(self);  // Halt
  std::fill(buffer.begin(), buffer.end(), 7.0f);
  EXPECT_EQ(BoolByte(Slot<RenderFunction>(self, 3), self, buffer.data(), 64, 0), 0);
  EXPECT_EQ(buffer, std::vector<float>(64, 7.0f));

  // Taken after the last Render, so the calls to slots 6 to 18 must leave every byte of the
  // instance unchanged.
  const std::string before = Snapshot(self, InstanceSize());
  Slot<void (*)(void*, int32_t)>(self, 6)(self, 6);
  Slot<void (*)(void*)>(self, 7)(self);
  Slot<void (*)(void*, int32_t)>(self, 8)(self, 8);
  Slot<void (*)(void*, int32_t)>(self, 9)(self, 9);
  Slot<void (*)(void*, int32_t)>(self, 10)(self, 10);
  EXPECT_EQ(BoolByte(Slot<bool (*)(void*, int32_t)>(self, 11), self, 11), 0);
  Slot<void (*)(void*, int32_t, int32_t, int32_t)>(self, 12)(self, 12, 13, 14);
  Slot<void (*)(void*, int32_t)>(self, 13)(self, 13);

  using ValueTextFunction = const char* (*)(void*, int32_t, int32_t);
  // Index 7 is a fade length: (59 / 129)^3 * 10 is about 0.957, hence "0.96s".
  const char* text = Slot<ValueTextFunction>(self, 14)(self, 7, 57);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "0.96s");
  EXPECT_EQ(Slot<ValueTextFunction>(self, 14)(self, 0, 1), nullptr);
  EXPECT_EQ(Slot<int32_t (*)(void*)>(self, 15)(self), 0);
  EXPECT_EQ(BoolByte(Slot<bool (*)(void*, int32_t, int32_t, int32_t)>(self, 16), self, 16, 17, 18), 0);
  Slot<void (*)(void*)>(self, 17)(self);
  EXPECT_EQ(Slot<int32_t (*)(void*, int32_t)>(self, 18)(self, 18), -1);
  EXPECT_EQ(Snapshot(self, InstanceSize()), before);

  // The watch has to be set while the instance still exists, as slot 0 destroys it.
  new_hook::Watch(self);
  Slot<void (*)(void*, uint32_t)>(self, 0)(self, 1);
  if (new_hook::Available()) {
    EXPECT_TRUE(new_hook::WatchedReleased());
  }
}

}  // namespace
}  // namespace host_tests
