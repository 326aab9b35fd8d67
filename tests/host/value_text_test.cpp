// Slot 14: the value texts, which name what sounds, the one shared 16-byte
// buffer, and the cases where it must be left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "module_under_test.h"

namespace host_tests {
namespace {

class ValueTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = tobrin::machine_host::Module::Load(copy_.Path());
    instance_ = module_->CreateInstance();
    instance_->Setup();
  }
  // The module's own pointer, as a host sees it.
  const char* Text(int32_t index, int32_t value) { return instance_->ValueTextPointer(index, value); }

  ModuleCopy copy_;  // a module of our own: its buffer starts empty
  std::shared_ptr<tobrin::machine_host::Module> module_;
  std::unique_ptr<tobrin::machine_host::Instance> instance_;
};

struct TextCase {
  int32_t index;
  int32_t value;
  const char* text;
};

TEST_F(ValueTextTest, TextsOfTheNineParameters) {
  const TextCase cases[] = {
      // Amplitudes, value / 254 by "%1.2f".
      {4, 0, "0.00"}, {4, 2, "0.01"}, {4, 40, "0.16"}, {4, 57, "0.22"}, {4, 127, "0.50"}, {4, 254, "1.00"},
      {4, 255, "1.00"}, {12, 127, "0.50"}, {20, 255, "1.00"},
      // Fade lengths, the seconds that sound: ((value + 2) / 129)^3 x 10 by "%1.2fs".
      {7, 0, "0.00s"}, {7, 2, "0.00s"}, {7, 9, "0.01s"}, {7, 40, "0.35s"}, {7, 57, "0.96s"}, {7, 127, "10.00s"},
      {7, 254, "78.15s"}, {7, 255, "79.07s"}, {15, 2, "0.00s"}, {15, 57, "0.96s"}, {23, 254, "78.15s"},
      // Selectors: the table or mode that plays.
      {8, 0, "Sine"}, {8, 1, "Noise 1"}, {8, 5, "Noise 5"}, {8, 255, "Noise 255"}, {8, -1, "Noise -1"},
      {16, 0, "Sine"}, {16, 1, "Saw"}, {16, 2, "Square"},
      {24, 0, "Normal"}, {24, 1, "Sub"}, {24, 2, "FM osc2"}, {24, 3, "Ringmod osc2"},
      {24, 4, "Silent"}, {24, 254, "Silent"}, {24, 255, "Silent"}, {24, -1, "Silent"}, {24, INT_MIN, "Silent"},
  };
  for (const TextCase& c : cases) {
    const char* text = Text(c.index, c.value);
    ASSERT_NE(text, nullptr) << c.index << ", " << c.value;
    EXPECT_STREQ(text, c.text) << c.index << ", " << c.value;
  }
}

// value * scale / 254, rounded to hundredths, worked out in integers: the
// quotient never lies exactly half-way between two steps.
std::string AmplitudeHundredths(int32_t value) {
  const int32_t hundredths = (value * 100 * 2 + 254) / (2 * 254);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
  return text;
}

// ((value + 2) / 129)^3 x 10 seconds rounded to hundredths, worked out in
// integers: (value + 2)^3 x 1000 / 129^3.
std::string FadeHundredths(int32_t value) {
  const int64_t cube = static_cast<int64_t>(value + 2) * (value + 2) * (value + 2);
  const int64_t divisor = int64_t{129} * 129 * 129;
  const int64_t hundredths = (cube * 1000 * 2 + divisor) / (2 * divisor);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02llds", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return text;
}

TEST_F(ValueTextTest, AmplitudeAndFadeTextsMatchTheExactQuotientForEveryByte) {
  for (int32_t value = 0; value <= 255; ++value) {
    for (const int32_t index : {4, 12, 20}) {
      const char* text = Text(index, value);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), AmplitudeHundredths(value)) << "index " << index << " value " << value;
    }
    for (const int32_t index : {7, 15, 23}) {
      const char* text = Text(index, value);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), FadeHundredths(value)) << "index " << index << " value " << value;
    }
  }
}

TEST_F(ValueTextTest, IndexesWithoutTextGiveNullAndLeaveTheBuffer) {
  const char* buffer = Text(8, 77);
  ASSERT_NE(buffer, nullptr);
  char before[16];
  std::memcpy(before, buffer, sizeof before);
  for (const int32_t index : {0, 1, 2, 3, 5, 6, 9, 10, 11, 13, 14, 17, 18, 19, 21, 22, 25, 26, -1, INT_MIN, INT_MAX}) {
    for (const int32_t value : {0, 1, 254, 255, 65535, -1}) {
      EXPECT_EQ(Text(index, value), nullptr) << index << ", " << value;
      EXPECT_EQ(std::memcmp(buffer, before, sizeof before), 0) << index << ", " << value;
    }
  }
  EXPECT_EQ(instance_->ValueText(5, 10), std::nullopt);
  EXPECT_STREQ(buffer, "Noise 77");
}

TEST_F(ValueTextTest, EveryTextComesInTheSameBufferForEveryInstance) {
  auto other = module_->CreateInstance();
  other->Setup();
  const char* buffer = Text(8, 3);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "Noise 3");
  EXPECT_EQ(other->ValueTextPointer(24, 1), buffer);
  EXPECT_STREQ(buffer, "Sub");  // the other instance's text replaced this one's
  for (const int32_t index : {4, 7, 8, 12, 15, 16, 20, 23, 24}) {
    EXPECT_EQ(Text(index, 1), buffer) << index;
    EXPECT_EQ(other->ValueTextPointer(index, 2), buffer) << index;
  }
}

TEST_F(ValueTextTest, FreshModuleGivesNoTextForAWaveThatSelectsNothing) {
  // Nothing stale and nothing empty: the first answer is null, the next
  // text is a real one.
  EXPECT_EQ(Text(16, 3), nullptr);
  EXPECT_STREQ(Text(24, 4), "Silent");
}

TEST_F(ValueTextTest, WaveValuesThatSelectNoTableGiveNullAndLeaveTheBuffer) {
  for (const int32_t value : {3, 4, 254, 255, 65535, -1, INT_MAX, INT_MIN}) {
    const char* buffer = Text(8, 123);
    ASSERT_NE(buffer, nullptr);
    char before[16];
    std::memcpy(before, buffer, sizeof before);
    EXPECT_EQ(Text(16, value), nullptr) << value;
    EXPECT_EQ(std::memcmp(buffer, before, sizeof before), 0) << value;
    EXPECT_STREQ(buffer, "Noise 123");
  }
}

// A fade length that no block byte can hold never sounds: no text, and the
// buffer keeps the last one.
TEST_F(ValueTextTest, FadeLengthsOutsideTheByteRangeGiveNullAndLeaveTheBuffer) {
  for (const int32_t value : {256, 100000, INT_MAX, -1, INT_MIN}) {
    const char* buffer = Text(8, 123);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Text(7, value), nullptr) << value;
    EXPECT_STREQ(buffer, "Noise 123");
  }
  EXPECT_STREQ(Text(23, 255), "79.07s");
}

// "Noise %d" for values far outside the byte range: at most 15 characters
// and the NUL, the start of the full text, never more.
TEST_F(ValueTextTest, HugeNoiseTextsAreCutToTheBuffer) {
  const int32_t values[] = {999999999, 1000000000, INT_MAX, -99999999, -100000000, INT_MIN};
  for (const int32_t value : values) {
    const std::string full = "Noise " + std::to_string(value);
    const char* text = Text(8, value);
    ASSERT_NE(text, nullptr);
    const std::size_t length = strnlen(text, 16);
    ASSERT_LE(length, 15u) << value;
    EXPECT_EQ(std::string(text, length), full.substr(0, std::min<std::size_t>(full.size(), 15))) << value;
  }
}

TEST_F(ValueTextTest, HostCopiesTheText) {
  const auto text = instance_->ValueText(24, 2);
  instance_->ValueText(24, 3);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "FM osc2");
}

}  // namespace
}  // namespace host_tests
