// Preset files: the version line, settings, comments, and refusals.
#include <gtest/gtest.h>

#include "document/preset_file.h"

namespace tobrin::document {
namespace {

// Feeds preset texts to ParsePreset and checks the list of settings it returns, or the place and
// message of its refusal. A good text has its version line ahead of the settings, with blank lines
// and comments allowed around them. The refusals are a table run through one parameterized test,
// which looks for a part of the message and compares line and column exactly.
TEST(ParsePreset, ReadsSettingsAfterTheVersionLine) {
  const Parsed<Preset> parsed = ParsePreset(
      "# a tom\n\n  tobrin-preset 1   # version\r\nF1 = 200\n\tAmp1:2=60 # quieter\n\nF3mode=2", "tom.preset");
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Text();
  const std::vector<Setting>& s = parsed.Value().settings;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Text(), "F1=200");
  EXPECT_EQ(s[0].line, 4);
  EXPECT_EQ(s[1].Text(), "Amp1:2=60");
  EXPECT_EQ(s[1].line, 5);
  // The tab before the name counts as one column, whatever width an editor shows.
  EXPECT_EQ(s[1].column, 2);
  // The last line has no line end and is read all the same.
  EXPECT_EQ(s[2].Text(), "F3mode=2");
}

TEST(ParsePreset, AnEmptyListOfSettingsIsAPreset) {
  // The version line alone is enough; a text without it, even one holding only comments, is
  // refused as empty.
  const Parsed<Preset> parsed = ParsePreset("tobrin-preset 1\n", "p");
  ASSERT_TRUE(parsed.Ok());
  EXPECT_TRUE(parsed.Value().settings.empty());
}

struct BadPreset {
  const char* text;
  int line;
  int column;
  const char* message;
};

// Wraps the text in a std::string because PrintToString on a plain char pointer would print its
// address too.
void PrintTo(const BadPreset& c, std::ostream* out) { *out << testing::PrintToString(std::string(c.text)); }

class BadPresets : public testing::TestWithParam<BadPreset> {};

TEST_P(BadPresets, ReportPlaceAndReason) {
  const Parsed<Preset> parsed = ParsePreset(GetParam().text, "x.preset");
  ASSERT_FALSE(parsed.Ok());
  EXPECT_EQ(parsed.Error().line, GetParam().line) << parsed.Error().Text();
  EXPECT_EQ(parsed.Error().column, GetParam().column) << parsed.Error().Text();
  EXPECT_NE(parsed.Error().message.find(GetParam().message), std::string::npos) << parsed.Error().Text();
}

// The version is compared as written, so 1.0 is not 1. A missing number is reported one past the
// 13 characters of "tobrin-preset", at column 14. For a parameter set twice the later line is
// blamed and the message names the earlier one; F1 and F1:1 count as the same parameter there. In
// "  F1 : 3" the colon after a space does not start a group, so column 6 is where '=' was due.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPresets,
    testing::Values(BadPreset{"", 0, 0, "empty preset"},
                    BadPreset{"# only a comment\n\n", 0, 0, "empty preset"},
                    BadPreset{"F1=3\n", 1, 1, "expected the version line 'tobrin-preset 1'"},
                    BadPreset{"tobrin-preset 2\n", 1, 15, "unsupported preset version '2'"},
                    BadPreset{"tobrin-preset 1.0\n", 1, 15, "unsupported preset version '1.0'"},
                    BadPreset{"tobrin-preset\n", 1, 14, "expected the version line"},
                    BadPreset{"tobrin-preset 1 extra\n", 1, 17, "expected the version line"},
                    BadPreset{"tobrin-preset 1\nF1=3\ntobrin-preset 1\n", 3, 1, "the version line may stand only once"},
                    BadPreset{"tobrin-preset 1\nF1 = 3\nF1 = 4\n", 3, 1, "'F1' is already set on line 2"},
                    BadPreset{"tobrin-preset 1\nAmp1:2=3\nAmp1:2=4\n", 3, 1, "'Amp1:2' is already set"},
                    // A name without a group is its first parameter.
                    BadPreset{"tobrin-preset 1\nF1:1=3\nF1=4\n", 3, 1, "'F1' is already set on line 2 (as 'F1:1')"},
                    BadPreset{"tobrin-preset 1\n  F1 : 3\n", 2, 6, "expected '='"}));

}  // namespace
}  // namespace tobrin::document
