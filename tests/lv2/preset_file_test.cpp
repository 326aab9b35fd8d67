// Preset files: what a valid file sets, and a clear message with file and
// line for every kind of malformed file.
#include <gtest/gtest.h>

#include "lv2/preset_file.h"

namespace tobrin::lv2 {
namespace {

std::size_t Index(const char* name, int oscillator) {
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    if (std::string_view(kParameters[i].name) == name && kParameters[i].oscillator == oscillator) return i;
  }
  return kParameterCount;
}

TEST(PresetFile, ReadsSettingsWithCommentsSpacesAndGroups) {
  const PresetSettings preset = ReadPresetFile(TOBRIN_SOURCE_DIR "/tests/lv2/data/test_kick.preset");
  EXPECT_EQ(preset.name, "test_kick");
  EXPECT_EQ(preset.values[Index("F1", 1)], 120);
  EXPECT_EQ(preset.values[Index("F1Sweep", 1)], 4000);
  EXPECT_EQ(preset.values[Index("Amp1", 1)], 200);
  EXPECT_EQ(preset.values[Index("AmpLen1", 1)], 80);
  EXPECT_EQ(preset.values[Index("Amp1", 2)], 60);
  EXPECT_EQ(preset.values[Index("F2wave", 2)], 2);
  EXPECT_EQ(preset.values[Index("F3mode", 3)], 1);
  int set = 0;
  for (const auto& value : preset.values) set += value.has_value() ? 1 : 0;
  EXPECT_EQ(set, 7);
}

TEST(PresetFile, AcceptsAHeaderOnlyFileAndTheBoundsOfEachRange) {
  EXPECT_NO_THROW(ParsePreset("# nothing yet\ntobrin-preset 1\n", "empty.preset", "empty"));
  const auto preset = ParsePreset("tobrin-preset 1\r\nF1=1\r\nF1Sweep=65535\r\nAmpLen1:3 = 2\r\n", "crlf.preset", "crlf");
  EXPECT_EQ(preset.values[Index("F1", 1)], 1);
  EXPECT_EQ(preset.values[Index("F1Sweep", 1)], 65535);
  EXPECT_EQ(preset.values[Index("AmpLen1", 3)], 2);
}

struct Malformed {
  const char* text;
  const char* message;  // the expected what(), after "bad.preset:"
};

class MalformedPreset : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedPreset, IsRejectedWithFileLineAndReason) {
  try {
    ParsePreset(GetParam().text, "bad.preset", "bad");
    FAIL() << "accepted";
  } catch (const PresetError& error) {
    EXPECT_EQ(std::string(error.what()), std::string("bad.preset:") + GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPreset,
    ::testing::Values(
        Malformed{"", "1: error: missing the header \"tobrin-preset 1\""},
        Malformed{"# only a comment\n", "1: error: missing the header \"tobrin-preset 1\""},
        Malformed{"F1=100\n", "1: error: expected the header \"tobrin-preset 1\""},
        Malformed{"tobrin-preset 2\n", "1: error: expected the header \"tobrin-preset 1\""},
        Malformed{"tobrin-preset 1\nF1 100\n", "2: error: expected NAME=VALUE"},
        Malformed{"tobrin-preset 1\n\nF9=100\n", "3: error: unknown parameter \"F9\""},
        Malformed{"tobrin-preset 1\nAmp1=100\n",
                  "2: error: parameter \"Amp1\" exists in every oscillator group; write Amp1:N with N 1 to 3"},
        Malformed{"tobrin-preset 1\nAmp1:4=100\n", "2: error: oscillator group must be 1, 2 or 3, not \"4\""},
        Malformed{"tobrin-preset 1\nF1:2=100\n", "2: error: parameter \"F1\" has no oscillator group 2"},
        Malformed{"tobrin-preset 1\nF1=\n", "2: error: value of F1 is not an integer: \"\""},
        Malformed{"tobrin-preset 1\nF1=1.5\n", "2: error: value of F1 is not an integer: \"1.5\""},
        Malformed{"tobrin-preset 1\nF1=16001\n", "2: error: value 16001 of F1 lies outside 1..16000"},
        Malformed{"tobrin-preset 1\nAmpLen1:2=1\n", "2: error: value 1 of AmpLen1 lies outside 2..254"},
        Malformed{"tobrin-preset 1\nF1=100\n# again\nF1 = 200\n", "4: error: F1 is set twice"},
        Malformed{"tobrin-preset 1\n=5\n", "2: error: missing parameter name"}));

TEST(PresetFile, AnUnreadableFileIsAnError) {
  EXPECT_THROW(ReadPresetFile("/nonexistent/x.preset"), PresetError);
}

}  // namespace
}  // namespace tobrin::lv2
