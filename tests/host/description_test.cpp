// The description record and the 25 parameter descriptors, as a host reads
// them from the loaded module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expected_parameters.h"
#include "params/parameter_table.h"
#include "module_under_test.h"

namespace host_tests {
namespace {

// Pins the values of each field by name. The author text is only required to be non-empty, so it
// can change without touching this test, while the two names must match exactly.
TEST(Description, RecordHoldsTheFourteenFields) {
  auto module = LoadModule();
  const tobrin::machine_host::abi::DescriptionRecord& d = module->Description();
  EXPECT_EQ(d.hostField1, 1);
  EXPECT_EQ(d.hostField2, 12);
  EXPECT_EQ(d.hostField3, 0);
  EXPECT_EQ(d.hostField4, 0);
  EXPECT_EQ(d.hostField5, 0);
  EXPECT_EQ(d.parameterCount, 25);
  EXPECT_EQ(d.hostField7, 0);
  EXPECT_NE(d.parameters, nullptr);
  EXPECT_EQ(d.hostField9, 0);
  EXPECT_EQ(d.hostField10, nullptr);
  ASSERT_NE(d.fullName, nullptr);
  EXPECT_STREQ(d.fullName, "quor tobrin");
  ASSERT_NE(d.shortName, nullptr);
  EXPECT_STREQ(d.shortName, "Tobrin");
  // strlen would read through a null pointer, so this has to be an ASSERT, which ends the test
  // before the next line runs.
  ASSERT_NE(d.author, nullptr);
  EXPECT_GT(std::strlen(d.author), 0u);
  EXPECT_EQ(d.hostField14, nullptr);
}

// Read the way a host without our header would: 32-bit words and pointers
// at fixed byte offsets.
TEST(Description, FieldsLieAtTheirByteOffsets) {
  auto module = LoadModule();
  const auto* bytes = reinterpret_cast<const unsigned char*>(&module->Description());
  // Both readers copy the bytes out with memcpy, so they depend on no member declaration and on no
  // alignment or aliasing rule. They point into the module's own record, which `module` keeps
  // mapped until the test ends.
  auto word = [&](std::size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
  };
  auto pointer = [&](std::size_t offset) {
    const void* value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
  };
  // Seven consecutive 32-bit words, so field n starts at byte 4 * (n - 1): the parameter count,
  // field 6, is read from byte 20 and must be 25.
  const int32_t expectedWords[] = {1, 12, 0, 0, 0, 25, 0};
  for (std::size_t field = 0; field < 7; ++field) EXPECT_EQ(word(4 * field), expectedWords[field]) << "field " << field + 1;
  // The seven words end at byte 28, but an 8-byte pointer is aligned to 8, so four bytes of
  // padding put this one at 32. The same happens after the word at 40, which ends at 44 and is
  // followed by a pointer at 48.
  EXPECT_EQ(pointer(32), module->Description().parameters);
  EXPECT_EQ(word(40), 0);
  EXPECT_EQ(pointer(48), nullptr);
  EXPECT_STREQ(static_cast<const char*>(pointer(56)), "quor tobrin");
  EXPECT_STREQ(static_cast<const char*>(pointer(64)), "Tobrin");
  EXPECT_NE(pointer(72), nullptr);
  EXPECT_EQ(pointer(80), nullptr);
}

TEST(Description, GetInfoReturnsTheSameRecordEveryTime) {
  auto module = LoadModule();
  // The same file again: the loader hands back the already mapped module.
  void* handle = dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // The symbol is looked up by its unmangled name, so the module has to export GetInfo with C
  // linkage.
  void* symbol = dlsym(handle, "GetInfo");
  ASSERT_NE(symbol, nullptr) << dlerror();
  tobrin::machine_host::abi::GetInfoFunction getInfo;
  // dlsym returns an object pointer; copying its bytes gives the function pointer without a cast
  // between the two kinds, which C++ supports only conditionally.
  std::memcpy(&getInfo, &symbol, sizeof getInfo);
  const tobrin::machine_host::abi::DescriptionRecord* first = tobrin::machine_host::abi::CallGetInfo(getInfo);
  const tobrin::machine_host::abi::DescriptionRecord* second = tobrin::machine_host::abi::CallGetInfo(getInfo);
  EXPECT_EQ(first, second);
  // Ties the direct call to the record the host wrapper holds: they must be one object at one
  // address, not two equal copies.
  EXPECT_EQ(first, &module->Description());
  EXPECT_EQ(first->parameters, second->parameters);
  // Gives back only the reference taken by the dlopen above. `module` still holds its own, so the
  // record stays mapped.
  dlclose(handle);
}

TEST(Description, DescriptorsMatchTheParameterTable) {
  auto module = LoadModule();
  const tobrin::machine_host::abi::DescriptionRecord& d = module->Description();
  // The loop indexes d.parameters up to 24, so a wrong count must stop the test before any element
  // is read.
  ASSERT_EQ(d.parameterCount, 25);
  for (const ExpectedParameter& e : kExpectedParameters) {
    SCOPED_TRACE("parameter " + std::to_string(e.index) + " " + e.name);
    const tobrin::machine_host::abi::ParameterRecord* p = d.parameters[e.index];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, e.kind);
    ASSERT_NE(p->name, nullptr);
    EXPECT_STREQ(p->name, e.name);
    ASSERT_NE(p->description, nullptr);
    EXPECT_STREQ(p->description, e.description);
    EXPECT_EQ(p->minimum, e.minimum);
    EXPECT_EQ(p->maximum, e.maximum);
    EXPECT_EQ(p->noValue, e.noValue);
    EXPECT_EQ(p->flags, e.flags);
    EXPECT_EQ(p->defaultValue, e.defaultValue);
  }
}

// Each descriptor is a record of its own, even where names repeat.
TEST(Description, DescriptorsAreDistinctRecords) {
  auto module = LoadModule();
  const tobrin::machine_host::abi::DescriptionRecord& d = module->Description();
  // Starting j at i + 1 compares each unordered pair once, 25 * 24 / 2 = 300 in all, and never a
  // pointer with itself.
  for (int i = 0; i < 25; ++i)
    for (int j = i + 1; j < 25; ++j) EXPECT_NE(d.parameters[i], d.parameters[j]) << i << " and " << j;
}

TEST(Description, SharedAmplitudeNamesDifferOnlyInDefault) {
  auto module = LoadModule();
  const tobrin::machine_host::abi::DescriptionRecord& d = module->Description();
  // The amplitude is the fourth parameter in each group of eight, and the groups start after the
  // trigger: 4, 4 + 8 = 12 and 12 + 8 = 20. Only the first has a non-zero default.
  const int indexes[] = {4, 12, 20};
  const int defaults[] = {254, 0, 0};
  for (int n = 0; n < 3; ++n) {
    const tobrin::machine_host::abi::ParameterRecord& p = *d.parameters[indexes[n]];
    EXPECT_STREQ(p.name, "Amp1");
    EXPECT_STREQ(p.description, "Amplitude 1");
    EXPECT_EQ(p.defaultValue, defaults[n]);
    const tobrin::machine_host::abi::ParameterRecord& first = *d.parameters[4];
    EXPECT_EQ(p.kind, first.kind);
    EXPECT_EQ(p.minimum, first.minimum);
    EXPECT_EQ(p.maximum, first.maximum);
    EXPECT_EQ(p.noValue, first.noValue);
    EXPECT_EQ(p.flags, first.flags);
  }
}

// What machine_host derives from the descriptors: offsets, sizes and which
// occurrence of a shared name each parameter is.
TEST(Description, HostDerivesTheBlockLayout) {
  auto module = LoadModule();
  EXPECT_EQ(module->BlockSize(), kExpectedBlockSize);
  const auto& parameters = module->Parameters();
  // Guards the indexing below, which goes up to element 24.
  ASSERT_EQ(parameters.size(), 25u);
  for (const ExpectedParameter& e : kExpectedParameters) {
    const tobrin::machine_host::Parameter& p = parameters[static_cast<std::size_t>(e.index)];
    EXPECT_EQ(p.offset, e.offset) << e.index;
    EXPECT_EQ(p.size, e.bytes) << e.index;
    // Groups of eight follow the trigger, so 1 to 8 give 1, 9 to 16 give 2 and 17 to 24 give 3:
    // index 12 is the second "Amp1". This holds only for names found in every group. "F2" at index
    // 9 would get 2 although it occurs once, which is why the check is skipped for unique names.
    const int expectedOccurrence = e.index < 9 ? 1 : (e.index < 17 ? 2 : 3);
    if (module->NameCount(e.name) > 1) {
      EXPECT_EQ(p.occurrence, expectedOccurrence) << e.index;
    }
  }
}

// The table the module is built from agrees with the one written out here.
TEST(Description, SourceTableAgreesWithTheExpectedTable) {
  EXPECT_EQ(tobrin::kParameterBlockSize, kExpectedBlockSize);
  for (const ExpectedParameter& e : kExpectedParameters) {
    const auto i = static_cast<std::size_t>(e.index);
    const tobrin::ParameterInfo& p = tobrin::kParameters[i];
    SCOPED_TRACE(e.index);
    EXPECT_EQ(tobrin::kParameterOffsets[i], e.offset);
    EXPECT_EQ(tobrin::ParameterSize(p.kind), e.bytes);
    EXPECT_EQ(static_cast<int>(p.kind), e.kind);
    // Index 0 needs its own case, because (0 - 1) / 8 truncates to 0 and would yield oscillator 1.
    // For the others, 16 gives 15 / 8 + 1 = 2 and 17 gives 16 / 8 + 1 = 3.
    EXPECT_EQ(p.oscillator, e.index == 0 ? 0 : (e.index - 1) / 8 + 1);
    EXPECT_STREQ(p.name, e.name);
    EXPECT_STREQ(p.description, e.description);
    EXPECT_EQ(p.minimum, e.minimum);
    EXPECT_EQ(p.maximum, e.maximum);
    EXPECT_EQ(p.noValue, e.noValue);
    EXPECT_EQ(p.flags, e.flags);
    EXPECT_EQ(p.defaultValue, e.defaultValue);
  }
}

}  // namespace
}  // namespace host_tests
