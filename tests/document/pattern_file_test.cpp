// Pattern files: header lines, voices, rows, defaults and refusals.
#include <gtest/gtest.h>

#include "document/pattern_file.h"

namespace tobrin::document {
namespace {

// Feeds pattern texts to ParsePattern and checks the pattern it returns, or the line, column and
// message of its refusal. The passing tests follow a value from its text into the tempo, voice and
// row fields, including defaults, spaced settings and line ends. The refusals run as one
// parameterized test over a table, where a case holds a text and the place and words of the
// expected error. ASSERT on Ok() comes first in these tests, because Value() is read only after
// success and Error() only after failure.
TEST(ParsePattern, ReadsHeaderVoicesAndRowsInTickOrder) {
  const Parsed<Pattern> parsed = ParsePattern(
      "tobrin-pattern 1\n"
      "tempo 97.25\n"
      "ticks-per-beat 6\n"
      "loop 3\n"
      "voice kick deep-kick F1=300\n"
      "voice hat F1wave=1\n"
      "12 hat 60 Amp1:1=100\n"
      "0 kick x\n"
      "0 hat 255\n"
      "6 kick F1=90\n",
      "beat.pattern");
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Text();
  const Pattern& p = parsed.Value();
  // The tempo is kept as a whole number of thousandths, so 97.25 becomes 97250 with no rounding.
  EXPECT_EQ(p.tempoThousandths, 97250);
  EXPECT_EQ(p.ticksPerBeat, 6);
  EXPECT_EQ(p.loops, 3);
  // With 6 ticks to a beat, tick 12 opens the third beat, so the length is 3 * 6 = 18; a length of
  // 12 would leave that row outside the pass.
  EXPECT_EQ(p.length, 18);  // the whole beats that hold tick 12
  ASSERT_EQ(p.voices.size(), 2u);
  EXPECT_EQ(p.voices[0].name, "kick");
  EXPECT_EQ(p.voices[0].preset, "deep-kick");
  EXPECT_EQ(p.voices[0].presetColumn, 12);
  ASSERT_EQ(p.voices[0].settings.size(), 1u);
  EXPECT_EQ(p.voices[0].settings[0].Text(), "F1=300");
  // The word after the voice name is a preset only if it is not a setting; F1wave=1 goes to the
  // settings and leaves the preset empty.
  EXPECT_EQ(p.voices[1].preset, "");
  ASSERT_EQ(p.rows.size(), 4u);
  EXPECT_EQ(p.rows[0].tick, 0);
  EXPECT_EQ(p.rows[0].voice, 0);
  // The volume 'x' stands for 128.
  EXPECT_EQ(p.rows[0].volume, 128);
  EXPECT_EQ(p.rows[1].tick, 0);
  EXPECT_EQ(p.rows[1].voice, 1);
  EXPECT_EQ(p.rows[1].volume, 255);
  EXPECT_EQ(p.rows[2].tick, 6);
  EXPECT_EQ(p.rows[2].volume, 0);  // settings only, no note
  EXPECT_EQ(p.rows[2].settings[0].Text(), "F1=90");
  EXPECT_EQ(p.rows[3].tick, 12);
  EXPECT_EQ(p.rows[3].line, 7);
}

TEST(ParsePattern, DefaultsAndAnExplicitLength) {
  // Header lines may follow voices and even rows: the tempo comes last here. The written length of
  // 64 wins over the single beat of 4 ticks that tick 3 would need.
  const Parsed<Pattern> parsed = ParsePattern("tobrin-pattern 1\nvoice a\nlength 64\n3 a x\ntempo 1\n", "p");
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Text();
  EXPECT_EQ(parsed.Value().tempoThousandths, 1000);
  EXPECT_EQ(parsed.Value().ticksPerBeat, 4);
  EXPECT_EQ(parsed.Value().loops, 1);
  EXPECT_EQ(parsed.Value().length, 64);
}

// The same rules as presets and the command line: spaces around '=' are
// allowed wherever a setting stands; the setting keeps its column.
TEST(ParsePattern, SettingsWithSpacesAroundEquals) {
  for (const char* written : {"F1 = 90", "F1 =90", "F1= 90", "F1\t=\t90"}) {
    // F2=7 after the spaced setting shows that the parser finds where the first value ends. Column
    // 9 is the F of F1, after "voice k ".
    const std::string text = std::string("tobrin-pattern 1\ntempo 120\nvoice k ") + written + " F2=7\n0 k x " + written + "\n";
    const Parsed<Pattern> parsed = ParsePattern(text, "p");
    ASSERT_TRUE(parsed.Ok()) << written << ": " << parsed.Error().Text();
    const Pattern& p = parsed.Value();
    // In "F1 = 90" the word F1 stands alone, as a preset name would; it must still be read as the
    // start of a setting.
    EXPECT_EQ(p.voices[0].preset, "") << written;
    ASSERT_EQ(p.voices[0].settings.size(), 2u) << written;
    EXPECT_EQ(p.voices[0].settings[0].Text(), "F1=90") << written;
    EXPECT_EQ(p.voices[0].settings[0].column, 9) << written;
    ASSERT_EQ(p.rows[0].settings.size(), 1u) << written;
    EXPECT_EQ(p.rows[0].settings[0].Text(), "F1=90") << written;
    EXPECT_EQ(p.rows[0].volume, 128) << written;
  }
}

// A UTF-8 byte-order mark and every line end (LF, CR LF, a lone CR) are
// read alike, with the same line numbers.
TEST(ParsePattern, ByteOrderMarkAndEveryLineEnd) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    for (const bool mark : {false, true}) {
      std::string text = mark ? "\xEF\xBB\xBF" : "";
      for (const char* line : {"tobrin-pattern 1", "tempo 120", "voice k", "0 k x", "4 k 9000"}) text += std::string(line) + end;
      const Parsed<Pattern> parsed = ParsePattern(text, "p");
      ASSERT_FALSE(parsed.Ok());
      EXPECT_EQ(parsed.Error().line, 5);  // the bad volume, counted right
      EXPECT_EQ(parsed.Error().column, 5);
    }
  }
}

struct BadPattern {
  std::string text;
  // Line and column count from 1; 0 and 0 mean that the fault belongs to the whole text, such as a
  // tempo that is nowhere given.
  int line;
  int column;
  // Only a part of the message, looked up with find, so a case need not repeat the full wording.
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadPattern. PrintToString escapes the line ends, which keeps a case on one line of the test log.
void PrintTo(const BadPattern& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class BadPatterns : public testing::TestWithParam<BadPattern> {};

TEST_P(BadPatterns, ReportPlaceAndReason) {
  const Parsed<Pattern> parsed = ParsePattern(GetParam().text, "x.pattern");
  ASSERT_FALSE(parsed.Ok());
  EXPECT_EQ(parsed.Error().line, GetParam().line) << parsed.Error().Text();
  EXPECT_EQ(parsed.Error().column, GetParam().column) << parsed.Error().Text();
  EXPECT_NE(parsed.Error().message.find(GetParam().message), std::string::npos) << parsed.Error().Text();
}

const std::string kHead = "tobrin-pattern 1\ntempo 120\nvoice k\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPatterns,
    testing::Values(
        BadPattern{"", 0, 0, "empty pattern"},
        BadPattern{"tempo 120\n", 1, 1, "expected the version line"},
        BadPattern{"tobrin-pattern 7\n", 1, 16, "unsupported pattern version '7'"},
        BadPattern{"tobrin-pattern 1\nvoice k\n0 k x\n", 0, 0, "no tempo"},
        BadPattern{"tobrin-pattern 1\ntempo\n", 2, 6, "expected a tempo"},
        BadPattern{"tobrin-pattern 1\ntempo 0\n", 2, 7, "expected a tempo from 1 to 999.999"},
        BadPattern{"tobrin-pattern 1\ntempo 0.999\n", 2, 7, "expected a tempo"},
        BadPattern{"tobrin-pattern 1\ntempo 1000\n", 2, 7, "expected a tempo"},
        BadPattern{"tobrin-pattern 1\ntempo -120\n", 2, 7, "expected a tempo"},
        BadPattern{"tobrin-pattern 1\ntempo 12.\n", 2, 7, "expected a tempo"},
        BadPattern{"tobrin-pattern 1\ntempo 99999999999999999999999\n", 2, 7, "expected a tempo"},
        BadPattern{"tobrin-pattern 1\ntempo 120 fast\n", 2, 11, "end of the line"},
        BadPattern{"tobrin-pattern 1\ntempo 120\ntempo 90\n", 3, 1, "'tempo' is given twice"},
        BadPattern{kHead + "ticks-per-beat 0\n", 4, 16, "from 1 to 192"},
        BadPattern{kHead + "ticks-per-beat 193\n", 4, 16, "from 1 to 192"},
        BadPattern{kHead + "loop 1001\n", 4, 6, "from 1 to 1000"},
        BadPattern{kHead + "length 0\n", 4, 8, "pass length"},
        BadPattern{kHead + "length 4\n4 k x\n", 4, 8, "the pass is 4 ticks long but a row stands at tick 4"},
        BadPattern{kHead + "length 10000000\nloop 2\n0 k x\n", 0, 0, "exceed the limit"},
        BadPattern{kHead + "swing 10\n", 4, 1, "expected 'tempo', 'ticks-per-beat'"},
        BadPattern{kHead + "voice k\n", 4, 7, "voice 'k' is already declared on line 3"},
        BadPattern{kHead + "voice 9k\n", 4, 7, "expected a voice name"},
        BadPattern{kHead + "voice\n", 4, 6, "expected a voice name"},
        BadPattern{kHead + "voice h noise-hat F1=\n", 4, 22, "expected a decimal value"},
        BadPattern{kHead + "0\n", 4, 2, "expected a voice name after the tick"},
        BadPattern{kHead + "0 k\n", 4, 4, "expected a volume"},
        BadPattern{kHead + "0 k 0\n", 4, 5, "expected a volume from 1 to 255"},
        BadPattern{kHead + "0 k loud\n", 4, 5, "expected a volume from 1 to 255, 'x'"},
        BadPattern{kHead + "0 k x F1 = \n", 4, 11, "expected a decimal value after '='"},
        BadPattern{kHead + "0x10 k x\n", 4, 1, "expected a tick number"},
        BadPattern{kHead + "10000000 k x\n", 4, 1, "expected a tick number from 0 to 9999999"},
        BadPattern{kHead + "0 k x\n0 k 60\n", 5, 1, "voice 'k' already has a row at tick 0 (line 4)"},
        BadPattern{kHead + "0 h x\nvoice h\n", 4, 3, "unknown voice 'h'"},
        BadPattern{kHead + "0 h x\nkit classic\n", 4, 3, "unknown voice 'h'"},  // the kit comes first
        BadPattern{kHead + "kit\n", 4, 4, "expected a kit name or file"},
        BadPattern{kHead + "kit a b\n", 4, 7, "expected the end of the line after the kit"},
        BadPattern{kHead + "kit a\nkit b\n", 5, 1, "'kit' is given twice"}));

}  // namespace
}  // namespace tobrin::document
