// The setting syntax shared by the command line, presets and patterns.
#include <gtest/gtest.h>

#include "document/setting.h"

namespace tobrin::document {
namespace {

// Checks how ParseSetting splits one setting into name, group and value, and which column it
// blames when it cannot. The caller passes the path, the line and the column at which the text
// starts, and these return in the setting or the error. The spacing argument decides whether
// spaces around '=' are accepted, so the table of refusals carries it with each text.
TEST(ParseSetting, ReadsNameGroupAndValueWithTheirColumns) {
  const Parsed<Setting> plain = ParseSetting("F2=700", "f", 3, 5, SettingSpacing::None);
  ASSERT_TRUE(plain.Ok()) << plain.Error().Text();
  EXPECT_EQ(plain.Value().name, "F2");
  // 0 means that no group was written; written groups start at 1.
  EXPECT_EQ(plain.Value().group, 0);
  EXPECT_EQ(plain.Value().value, 700);
  EXPECT_EQ(plain.Value().line, 3);
  EXPECT_EQ(plain.Value().column, 5);
  // Counted from the given start: with F at column 5, the '=' is at 7 and the value at 8.
  EXPECT_EQ(plain.Value().valueColumn, 8);

  const Parsed<Setting> grouped = ParseSetting("AmpLen1:3 =  40  ", "f", 1, 1, SettingSpacing::AroundEquals);
  ASSERT_TRUE(grouped.Ok()) << grouped.Error().Text();
  EXPECT_EQ(grouped.Value().name, "AmpLen1");
  // The 1 in AmpLen1 belongs to the name; only the number after the colon is the group.
  EXPECT_EQ(grouped.Value().group, 3);
  EXPECT_EQ(grouped.Value().value, 40);
  // Both spaces after '=' are counted: '=' is at 11, so the value starts at 14. The spaces at the
  // end are accepted.
  EXPECT_EQ(grouped.Value().valueColumn, 14);
  EXPECT_EQ(grouped.Value().Text(), "AmpLen1:3=40");
}

struct BadSetting {
  const char* text;
  // Needed for each case because the mode changes the verdict: a space before '=' is an error
  // under None and allowed under AroundEquals.
  SettingSpacing spacing;
  int column;
  const char* message;
};

void PrintTo(const BadSetting& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class BadSettings : public testing::TestWithParam<BadSetting> {};

TEST_P(BadSettings, NameTheColumnAndWhatWasExpected) {
  const BadSetting& c = GetParam();
  const Parsed<Setting> parsed = ParseSetting(c.text, "p.preset", 7, 1, c.spacing);
  ASSERT_FALSE(parsed.Ok());
  EXPECT_EQ(parsed.Error().path, "p.preset");
  EXPECT_EQ(parsed.Error().line, 7);
  EXPECT_EQ(parsed.Error().column, c.column) << parsed.Error().message;
  EXPECT_NE(parsed.Error().message.find(c.message), std::string::npos) << parsed.Error().message;
}

// The column is that of the first character that does not fit: in F2=1.5 the point at 5, not the
// value at 4. For a value that grows too large it is the digit that goes too far: nine digits pass
// and the tenth, at column 13, is refused. A group that is too large is reported at its start,
// column 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettings,
    testing::Values(BadSetting{"", SettingSpacing::None, 1, "expected a parameter name"},
                    BadSetting{"=5", SettingSpacing::None, 1, "expected a parameter name"},
                    BadSetting{"F2", SettingSpacing::None, 3, "expected '='"},
                    BadSetting{"F2 =5", SettingSpacing::None, 3, "no spaces"},
                    BadSetting{"F2=", SettingSpacing::None, 4, "expected a decimal value"},
                    BadSetting{"F2=-3", SettingSpacing::None, 4, "0 or more"},
                    BadSetting{"F2=1.5", SettingSpacing::None, 5, "whole number"},
                    BadSetting{"F2=12x", SettingSpacing::None, 6, "end of the setting"},
                    BadSetting{"Amp1:=3", SettingSpacing::None, 6, "group number"},
                    BadSetting{"Amp1:0=3", SettingSpacing::None, 6, "start at 1"},
                    BadSetting{"Amp1:100=3", SettingSpacing::None, 6, "too large"},
                    BadSetting{"F2=99999999999999999999999", SettingSpacing::None, 13, "far too large"},
                    BadSetting{"F2 = 3 4", SettingSpacing::AroundEquals, 8, "end of the setting"}));

}  // namespace
}  // namespace tobrin::document
