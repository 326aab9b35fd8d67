// Slot 14: the value texts, the one shared 16-byte buffer, and the cases
// where it must be left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "module_under_test.h"

namespace host_tests {
namespace {

class ValueTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = machine_host::Module::Load(copy_.Path());
    instance_ = module_->CreateInstance();
    instance_->Setup();
  }
  // The module's own pointer, as a host sees it.
  const char* Text(int32_t index, int32_t value) { return instance_->ValueTextPointer(index, value); }

  ModuleCopy copy_;  // a module of our own: its buffer starts empty
  std::shared_ptr<machine_host::Module> module_;
  std::unique_ptr<machine_host::Instance> instance_;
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
      // Fade lengths, value * 10 / 254 by "%1.2fs".
      {7, 0, "0.00s"}, {7, 2, "0.08s"}, {7, 40, "1.57s"}, {7, 57, "2.24s"}, {7, 127, "5.00s"}, {7, 254, "10.00s"},
      {7, 255, "10.04s"}, {15, 2, "0.08s"}, {23, 255, "10.04s"},
      // Selectors.
      {8, 0, "Sine"}, {8, 1, "Noise 1"}, {8, 5, "Noise 5"}, {8, 255, "Noise 255"}, {8, -1, "Noise -1"},
      {16, 0, "Sine"}, {16, 1, "Square"}, {16, 2, "Saw"},
      {24, 0, "Normal"}, {24, 1, "Sub"}, {24, 2, "FM osc2"}, {24, 3, "Ringmod osc2"},
  };
  for (const TextCase& c : cases) {
    const char* text = Text(c.index, c.value);
    ASSERT_NE(text, nullptr) << c.index << ", " << c.value;
    EXPECT_STREQ(text, c.text) << c.index << ", " << c.value;
  }
}

// The rounded exact quotient, worked out in integers: value * 100 / 254
// (or * 1000 / 254) never lies exactly half-way between two steps.
std::string ExactHundredths(int32_t value, int32_t scale, const char* suffix) {
  const int32_t hundredths = (value * scale * 2 + 254) / (2 * 254);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d%s", hundredths / 100, hundredths % 100, suffix);
  return text;
}

TEST_F(ValueTextTest, AmplitudeAndFadeTextsMatchTheExactQuotientForEveryByte) {
  for (int32_t value = 0; value <= 255; ++value) {
    for (const int32_t index : {4, 12, 20}) {
      const char* text = Text(index, value);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), ExactHundredths(value, 100, "")) << "index " << index << " value " << value;
    }
    for (const int32_t index : {7, 15, 23}) {
      const char* text = Text(index, value);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), ExactHundredths(value, 1000, "s")) << "index " << index << " value " << value;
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

TEST_F(ValueTextTest, BufferIsEmptyUntilTheFirstText) {
  // Selector values without a label return the buffer unwritten, which in a
  // freshly loaded module is the empty text.
  const char* buffer = Text(16, 3);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Text(24, 4), buffer);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ValueTextTest, UnlabelledSelectorValuesReturnTheBufferUnwritten) {
  const TextCase cases[] = {{16, 3, nullptr}, {16, 255, nullptr}, {16, -1, nullptr}, {16, INT_MAX, nullptr},
                            {24, 4, nullptr}, {24, 255, nullptr}, {24, -1, nullptr}, {24, INT_MIN, nullptr}};
  for (const TextCase& c : cases) {
    const char* buffer = Text(8, 123);
    ASSERT_NE(buffer, nullptr);
    char before[16];
    std::memcpy(before, buffer, sizeof before);
    EXPECT_EQ(Text(c.index, c.value), buffer) << c.index << ", " << c.value;
    EXPECT_EQ(std::memcmp(buffer, before, sizeof before), 0) << c.index << ", " << c.value;
    EXPECT_STREQ(buffer, "Noise 123");
  }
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
