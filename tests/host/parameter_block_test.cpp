// Parameter writes through machine_host into an instance's 34-byte block:
// byte and little-endian word encoding at the expected offsets, lookup by
// name and group, range refusal and raw writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expected_parameters.h"
#include "module_under_test.h"

namespace host_tests {
namespace {

using tobrin::machine_host::HostError;
using tobrin::machine_host::WriteCheck;

// Differs from both no-value marks, 0 and 255, and from the test pattern bytes 0x12, 0x34 and
// 0x7B, so an untouched byte can be told from a written one.
constexpr unsigned char kBackground = 0x5A;

// Each test gets a new instance whose block is filled with the background byte. Setup is not
// called on it, because these tests look at the bytes of the block and not at sound.
class ParameterBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadModule();
    instance_ = module_->CreateInstance();
    Fill(kBackground);
  }
  // Goes straight to the block's memory, so the starting state does not depend on the writes being
  // tested.
  void Fill(unsigned char byte) { std::memset(instance_->Block(), byte, kExpectedBlockSize); }
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(instance_->Block()), kExpectedBlockSize); }
  unsigned Byte(std::size_t offset) const { return instance_->Block()[offset]; }

  // Members are destroyed in reverse order, so the instance goes before this reference to its
  // module.
  std::shared_ptr<tobrin::machine_host::Module> module_;
  std::unique_ptr<tobrin::machine_host::Instance> instance_;
};

TEST_F(ParameterBlockTest, F2Value700LandsAsBytes188And2) {
  // 700 is 2 * 256 + 188, so the low byte 188 comes first at offset 12 and the high byte 2 at
  // offset 13. Bytes 11 and 14 are the neighbours that a wider or shifted write would hit.
  instance_->SetParameter("F2", 700);
  EXPECT_EQ(Byte(12), 188u);
  EXPECT_EQ(Byte(13), 2u);
  EXPECT_EQ(Byte(11), kBackground);
  EXPECT_EQ(Byte(14), kBackground);
}

// Every parameter's field, at its maximum and at a value whose bytes are
// distinguishable, lands at its offset and touches no other byte.
TEST_F(ParameterBlockTest, EveryParameterWritesOnlyItsOwnField) {
  for (const ExpectedParameter& e : kExpectedParameters) {
    // 0x1234 has two different bytes, so a swapped order would show. The pattern may lie outside a
    // narrow range: 0x7B is 123, too much for F1wave's 0 to 5, and is skipped because the checked
    // write would throw.
    for (const int value : {e.minimum, e.maximum, e.bytes == 2 ? 0x1234 : 0x7B}) {
      if (value < e.minimum || value > e.maximum) continue;
      SCOPED_TRACE(std::string(e.name) + " #" + std::to_string(e.index) + " = " + std::to_string(value));
      Fill(kBackground);
      instance_->SetParameter(e.index, value);
      // The whole block is predicted, so one comparison checks the field and all the bytes around
      // it.
      std::string expected(kExpectedBlockSize, static_cast<char>(kBackground));
      expected[e.offset] = static_cast<char>(value & 0xFF);
      if (e.bytes == 2) expected[e.offset + 1] = static_cast<char>((value >> 8) & 0xFF);
      EXPECT_EQ(Bytes(), expected);
      EXPECT_EQ(instance_->ReadParameter(e.index), static_cast<uint32_t>(value));
    }
  }
}

TEST_F(ParameterBlockTest, ClearBlockWritesEveryNoValueMark) {
  // The block still holds the background here, so a field that ClearBlock passed over would show
  // up as 0x5A.
  instance_->ClearBlock();
  std::string expected(kExpectedBlockSize, '\0');
  WriteNoValueMarks(expected.data());
  EXPECT_EQ(Bytes(), expected);
  for (const ExpectedParameter& e : kExpectedParameters)
    EXPECT_EQ(instance_->ReadParameter(e.index), static_cast<uint32_t>(e.noValue)) << e.index;
}

struct NameCase {
  const char* name;
  int occurrence;
  int index;
};

TEST_F(ParameterBlockTest, NamesAndGroupsFindTheirIndex) {
  // Occurrence 0 means that no group was given, which is enough for a name that occurs once: F2
  // gives 9 with 0 and with 1. Amp1 occurs three times, at 4, 12 and 20, and needs its group
  // number.
  const NameCase cases[] = {
      {"Trigger", 0, 0},  {"F1", 0, 1},        {"F2", 0, 9},         {"F2", 1, 9},       {"F3mode", 0, 24},
      {"F1wave", 0, 8},   {"F2wave", 0, 16},   {"F3SweepMul", 0, 19}, {"Amp1", 1, 4},    {"Amp1", 2, 12},
      {"Amp1", 3, 20},    {"AmpWSt1", 2, 13},  {"AmpWEnd1", 3, 22},  {"AmpLen1", 1, 7},  {"AmpLen1", 3, 23},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(module_->FindParameter(c.name, c.occurrence), c.index) << c.name << ":" << c.occurrence;
  }
}

TEST_F(ParameterBlockTest, NameWriteLandsInTheChosenGroup) {
  // The value comes before the group. Group 2's Amp1 is at offset 18, and offsets 7 and 29 belong
  // to groups 1 and 3, which must keep the background.
  instance_->SetParameter("Amp1", 200, 2);
  EXPECT_EQ(Byte(18), 200u);
  EXPECT_EQ(Byte(7), kBackground);
  EXPECT_EQ(Byte(29), kBackground);
  instance_->SetParameter("AmpLen1", 3, 3);
  EXPECT_EQ(Byte(32), 3u);
}

struct BadNameCase {
  const char* name;
  int occurrence;
  const char* messagePart;
};

TEST_F(ParameterBlockTest, BadNamesAreRefusedWithAReason) {
  const BadNameCase cases[] = {
      {"Amp1", 0, "1 to 3"},     // shared by three groups: which one?
      {"Amp1", 4, "no group 4"},  // there are only three
      {"F2", 2, "no group 2"},
      {"Nothing", 0, "unknown parameter 'Nothing'"},
      {"amp1", 1, "unknown parameter 'amp1'"},  // names are exact
      {"", 0, "unknown parameter"},
  };
  for (const BadNameCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ":" + std::to_string(c.occurrence));
    try {
      // Reaching the next line means that no exception came. ADD_FAILURE records this without
      // leaving the loop, so the remaining names are still tried.
      module_->FindParameter(c.name, c.occurrence);
      ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
  }
}

// The label carries the group only where a name is shared, as in 'Amp1:1' against plain 'F2'.
struct RangeCase {
  int index;
  int64_t value;
  const char* label;  // how the message names the parameter
  const char* range;
};

// Just outside each end of the range, and far outside; the block stays as
// it was and the message names the parameter and its range.
TEST_F(ParameterBlockTest, OutOfRangeValuesAreRefused) {
  // The no-value marks are among the refused values: 0 for Trigger and F2, 255 for Amp1. The value
  // must be checked before it is narrowed, since 1 << 40 has only zeros in its low 32 bits and the
  // message has to quote the full number.
  const RangeCase cases[] = {
      {0, 0, "'Trigger'", "1 to 255"},        {0, 256, "'Trigger'", "1 to 255"},
      {9, 0, "'F2'", "1 to 16000"},           {9, 16001, "'F2'", "1 to 16000"},
      {2, 65536, "'F1Sweep'", "1 to 65535"},  {2, -1, "'F1Sweep'", "1 to 65535"},
      {4, 255, "'Amp1:1'", "0 to 254"},       {12, -1, "'Amp1:2'", "0 to 254"},
      {15, 1, "'AmpLen1:2'", "2 to 254"},     {23, 255, "'AmpLen1:3'", "2 to 254"},
      {8, 6, "'F1wave'", "0 to 5"},           {16, 3, "'F2wave'", "0 to 2"},
      {24, 4, "'F3mode'", "0 to 3"},          {17, int64_t{1} << 40, "'F3'", "1 to 16000"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " = " + std::to_string(c.value));
    Fill(kBackground);
    try {
      instance_->SetParameter(c.index, c.value);
      ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.label), std::string::npos) << message;
      EXPECT_NE(message.find(c.range), std::string::npos) << message;
      EXPECT_NE(message.find(std::to_string(c.value)), std::string::npos) << message;
    }
    // Compared after the exception, so a write that stored a byte before refusing would be found.
    EXPECT_EQ(Bytes(), std::string(kExpectedBlockSize, static_cast<char>(kBackground)));
  }
}

TEST_F(ParameterBlockTest, NameWritesAreCheckedToo) {
  EXPECT_THROW(instance_->SetParameter("F2", 16001), HostError);
  EXPECT_THROW(instance_->SetParameter("Amp1", 255, 3), HostError);
  // Nothing refills the block between the two calls, so one comparison covers both.
  EXPECT_EQ(Bytes(), std::string(kExpectedBlockSize, static_cast<char>(kBackground)));
}

TEST_F(ParameterBlockTest, IndexesOutsideTheTableAreRefused) {
  // The last index is 24, so 25 is the first one past the end. A raw write skips the range check
  // but not this one, as there is no field to write to.
  for (const int index : {-1, 25, 1000}) {
    EXPECT_THROW(instance_->SetParameter(index, 1), HostError) << index;
    EXPECT_THROW(instance_->SetParameter(index, 1, WriteCheck::Raw), HostError) << index;
  }
}

struct RawCase {
  int index;
  int64_t value;
  unsigned low;
  unsigned high;  // for words
};

// A raw write stores the low bits of anything, no-value marks included.
TEST_F(ParameterBlockTest, RawWritesStoreTheLowBits) {
  // A byte field drops everything above bit 7, so 0x1FF is stored as 0xFF. The value -1 has all
  // bits set and fills both bytes of a word.
  const RawCase cases[] = {
      {0, 0, 0x00, 0},          // Trigger's no-value mark
      {4, 255, 0xFF, 0},        // Amp1's no-value mark
      {9, 0, 0x00, 0x00},       // F2's no-value mark
      {9, 70000, 0x70, 0x11},   // 70000 = 0x11170
      {1, 65535, 0xFF, 0xFF},   // past F1's maximum of 16000
      {24, 0x1FF, 0xFF, 0},
      {19, -1, 0xFF, 0xFF},     // F3SweepMul
  };
  for (const RawCase& c : cases) {
    // The index is used as a position, so the expected table must be kept in index order.
    const ExpectedParameter& e = kExpectedParameters[static_cast<std::size_t>(c.index)];
    SCOPED_TRACE(std::string(e.name) + " = " + std::to_string(c.value));
    Fill(kBackground);
    instance_->SetParameter(c.index, c.value, WriteCheck::Raw);
    EXPECT_EQ(Byte(e.offset), c.low);
    if (e.bytes == 2) {
      EXPECT_EQ(Byte(e.offset + 1), c.high);
    }
    // Trigger is at offset 0 and has no byte before it.
    if (e.offset > 0) {
      EXPECT_EQ(Byte(e.offset - 1), kBackground);
    }
    // F3mode fills the last byte, 33, so there is none after it to compare.
    if (e.offset + e.bytes < kExpectedBlockSize) {
      EXPECT_EQ(Byte(e.offset + e.bytes), kBackground);
    }
  }
}

}  // namespace
}  // namespace host_tests
