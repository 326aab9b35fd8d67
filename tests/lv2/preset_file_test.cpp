// Preset files: what a valid file sets, and a clear message with file and
// line for every kind of malformed file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lv2/preset_file.h"

namespace tobrin::lv2 {
namespace {

// Searches by name and oscillator together, because a name such as Amp1 occurs once in each of the
// three groups. A pair that matches nothing gives kParameterCount, one past the last valid index.
std::size_t Index(const char* name, int oscillator) {
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    if (std::string_view(kParameters[i].name) == name && kParameters[i].oscillator == oscillator) return i;
  }
  return kParameterCount;
}

TEST(PresetFile, ReadsSettingsWithCommentsSpacesAndGroups) {
  const PresetSettings preset = ReadPresetFile(TOBRIN_SOURCE_DIR "/tests/lv2/data/test_kick.preset");
  // The preset's name equals the file's name without directory and extension.
  EXPECT_EQ(preset.name, "test_kick");
  EXPECT_EQ(preset.values[Index("F1", 1)], 120);
  EXPECT_EQ(preset.values[Index("F1Sweep", 1)], 4000);
  EXPECT_EQ(preset.values[Index("Amp1", 1)], 200);
  EXPECT_EQ(preset.values[Index("AmpLen1", 1)], 80);
  EXPECT_EQ(preset.values[Index("Amp1", 2)], 60);
  EXPECT_EQ(preset.values[Index("F2wave", 2)], 2);
  EXPECT_EQ(preset.values[Index("F3mode", 3)], 1);
  // Parameters the file does not mention stay empty. Counting the filled ones shows that the seven
  // checked above are the only ones set, so a stray setting would fail here.
  int set = 0;
  for (const auto& value : preset.values) set += value.has_value() ? 1 : 0;
  EXPECT_EQ(set, 7);
}

TEST(PresetFile, AcceptsAHeaderOnlyFileAndTheBoundsOfEachRange) {
  EXPECT_NO_THROW(ParsePreset("# nothing yet\ntobrin-preset 1\n", "empty.preset", "empty"));
  // The lines end in \r\n, and the carriage return must not become part of a value. F1 and
  // AmpLen1:3 sit at their lower bounds, 1 and 2, and F1Sweep at 65535; the last line also has
  // spaces around the equals sign.
  const auto preset = ParsePreset("tobrin-preset 1\r\nF1=1\r\nF1Sweep=65535\r\nAmpLen1:3 = 2\r\n", "crlf.preset", "crlf");
  EXPECT_EQ(preset.values[Index("F1", 1)], 1);
  EXPECT_EQ(preset.values[Index("F1Sweep", 1)], 65535);
  EXPECT_EQ(preset.values[Index("AmpLen1", 3)], 2);
}

// The bundle's generator reads presets with the command-line tool's parser,
// so its messages are the tool's: file, line and column, then the reason.
struct Malformed {
  const char* name;     // the test's name
  const char* text;
  const char* message;  // the expected what(), after "bad.preset:"
};

// Shown by GoogleTest and ctest instead of the struct's bytes.
void PrintTo(const Malformed& malformed, std::ostream* out) { *out << malformed.name; }

class MalformedPreset : public ::testing::TestWithParam<Malformed> {};

// Compares the whole message, so a changed column or wording fails too. FAIL is reached only when
// the parser accepts the text, and an exception of another type is not caught here, so GoogleTest
// reports it as a failure.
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
        Malformed{"Empty", "", " error: empty preset: expected the version line 'tobrin-preset 1'"},
        Malformed{"OnlyAComment", "# only a comment\n",
                  " error: empty preset: expected the version line 'tobrin-preset 1'"},
        Malformed{"NoVersionLine", "F1=100\n", "1:1: error: expected the version line 'tobrin-preset 1'"},
        Malformed{"OtherVersion", "tobrin-preset 2\n",
                  "1:15: error: unsupported preset version '2': this tobrin reads version 1"},
        Malformed{"NoEquals", "tobrin-preset 1\nF1 100\n", "2:4: error: expected '=' after the parameter name"},
        Malformed{"UnknownName", "tobrin-preset 1\n\nF9=100\n",
                  "3:1: error: unknown parameter 'F9'"},
        Malformed{"SharedNameWithoutGroup", "tobrin-preset 1\nAmp1=100\n",
                  "2:1: error: 'Amp1' names 3 parameters, one per oscillator group: write Amp1:1 to Amp1:3"},
        Malformed{"GroupBeyondThree", "tobrin-preset 1\nAmp1:4=100\n", "2:1: error: 'Amp1' has groups 1 to 3, not 4"},
        Malformed{"GroupOnAUniqueName", "tobrin-preset 1\nF1:2=100\n",
                  "2:1: error: 'F1' belongs to one group only: write it without ':2'"},
        Malformed{"NoValue", "tobrin-preset 1\nF1=\n", "2:4: error: expected a decimal value after '='"},
        Malformed{"Fraction", "tobrin-preset 1\nF1=1.5\n",
                  "2:5: error: expected a whole number (raw values have no fraction)"},
        Malformed{"AboveTheRange", "tobrin-preset 1\nF1=16001\n",
                  "2:4: error: value 16001 is out of range for F1: expected 1 to 16000"},
        Malformed{"BelowTheRangeInAGroup", "tobrin-preset 1\nAmpLen1:2=1\n",
                  "2:11: error: value 1 is out of range for AmpLen1:2: expected 2 to 254"},
        Malformed{"SetTwice", "tobrin-preset 1\nF1=100\n# again\nF1 = 200\n", "4:1: error: 'F1' is already set on line 2"},
        Malformed{"SetTwiceWithAndWithoutGroup", "tobrin-preset 1\nF1=100\nF1:1=200\n",
                  "3:1: error: 'F1:1' is already set on line 2 (as 'F1')"},
        Malformed{"NoName", "tobrin-preset 1\n=5\n", "2:1: error: expected a parameter name (a setting is NAME=VALUE)"}),
    [](const ::testing::TestParamInfo<Malformed>& malformed) { return std::string(malformed.param.name); });

// A file that cannot be opened raises the same exception type as a malformed one, so a caller
// needs only one handler.
TEST(PresetFile, AnUnreadableFileIsAnError) {
  EXPECT_THROW(ReadPresetFile("/nonexistent/x.preset"), PresetError);
}

}  // namespace
}  // namespace tobrin::lv2
