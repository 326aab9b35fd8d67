// Pattern text: what the writer gives reads back as the same pattern.
#include <gtest/gtest.h>

#include "document/pattern_text.h"

namespace tobrin::document {
namespace {

// Checks PatternText by a round trip: a text is parsed, written, parsed again, and the two
// patterns are compared field by field. Writing the second pattern must give the same text again,
// so the written form is stable. SettingTexts reduces settings to their text, because their lines
// and columns shift when the writer lays a pattern out anew. The remaining tests write a pattern
// changed in memory and turn tempos in thousandths into text.
std::vector<std::string> SettingTexts(const std::vector<Setting>& settings) {
  std::vector<std::string> texts;
  for (const Setting& s : settings) texts.push_back(s.Text());
  return texts;
}

// Leaves out lines and columns, which belong to the layout. The size checks are ASSERTs because
// the loops index both sides; a failed one leaves only this function, which must return void for
// that, and the caller carries on.
void ExpectSamePattern(const Pattern& a, const Pattern& b) {
  EXPECT_EQ(a.tempoThousandths, b.tempoThousandths);
  EXPECT_EQ(a.ticksPerBeat, b.ticksPerBeat);
  EXPECT_EQ(a.loops, b.loops);
  EXPECT_EQ(a.length, b.length);
  EXPECT_EQ(a.kit, b.kit);
  ASSERT_EQ(a.voices.size(), b.voices.size());
  for (std::size_t v = 0; v < a.voices.size(); ++v) {
    EXPECT_EQ(a.voices[v].name, b.voices[v].name);
    EXPECT_EQ(a.voices[v].preset, b.voices[v].preset);
    EXPECT_EQ(SettingTexts(a.voices[v].settings), SettingTexts(b.voices[v].settings));
  }
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(a.rows[r].tick, b.rows[r].tick);
    EXPECT_EQ(a.rows[r].voice, b.rows[r].voice);
    EXPECT_EQ(a.rows[r].volume, b.rows[r].volume);
    // A row may name a pad of a kit that is not loaded here, so the name has to survive the trip
    // as well as the voice index.
    EXPECT_EQ(a.rows[r].padName, b.rows[r].padName);
    EXPECT_EQ(SettingTexts(a.rows[r].settings), SettingTexts(b.rows[r].settings));
  }
}

TEST(PatternText, ReadsBackAsTheSamePatternAndIsItsOwnFixedPoint) {
  // The second text takes the upper bounds, such as 192 ticks to a beat and a tempo of 999.999,
  // with a row on tick 39, the last one of a length of 40. The third takes the lowest tempo.
  const std::vector<std::string> texts = {
      // Defaults left out, settings on voices and rows, a settings-only row,
      // "x", spaced settings and comments.
      "# a beat\n"
      "tobrin-pattern 1\n"
      "tempo 97.25\n"
      "voice kick deep-kick F1 = 300\n"
      "voice hat Amp1:2=60 F1wave=1\n"
      "12 hat 60 Amp1:1=100  # accent\n"
      "0 kick x\n"
      "0 hat 255\n"
      "6 kick F1=90\n",
      // Every header line, a preset by path, a kit whose pads rows name.
      "tobrin-pattern 1\n"
      "loop 1000\n"
      "length 40\n"
      "ticks-per-beat 192\n"
      "tempo 999.999\n"
      "kit classic-electronic\n"
      "voice bass ../presets/deep-kick.preset\n"
      "39 bass 1\n"
      "3 snare 200 F2=70\n",
      // No rows.
      "tobrin-pattern 1\ntempo 1\nvoice kick\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Parsed<Pattern> first = ParsePattern(text, "a.pattern");
    ASSERT_TRUE(first.Ok()) << first.Error().Text();
    // The written text is not compared with the input, since comments, spacing, line order and
    // left-out defaults need not come back as typed.
    const std::string written = PatternText(first.Value());
    const Parsed<Pattern> second = ParsePattern(written, "b.pattern");
    ASSERT_TRUE(second.Ok()) << second.Error().Text() << "\n" << written;
    ExpectSamePattern(first.Value(), second.Value());
    EXPECT_EQ(PatternText(second.Value()), written);
  }
}

TEST(PatternText, WritesAnEditedRowListInTickOrder) {
  Parsed<Pattern> parsed = ParsePattern("tobrin-pattern 1\ntempo 120\nlength 8\nvoice kick\nvoice hat\n0 kick 76\n", "a");
  ASSERT_TRUE(parsed.Ok());
  Pattern& pattern = parsed.Value();
  PatternRow hat;
  hat.tick = 2;
  // An index into the voices in the order declared: kick is 0, hat is 1.
  hat.voice = 1;
  hat.volume = 54;
  pattern.rows.push_back(hat);
  // The writer spells out ticks-per-beat 4 and loop 1 although the input left them to their
  // defaults, and sets the rows apart by a blank line.
  EXPECT_EQ(PatternText(pattern),
            "tobrin-pattern 1\ntempo 120\nticks-per-beat 4\nlength 8\nloop 1\nvoice kick\nvoice hat\n\n0 kick 76\n2 hat 54\n");
}

TEST(TempoText, WritesWholeAndDecimalTempos) {
  const struct {
    int64_t thousandths;
    const char* text;
  } cases[] = {{1000, "1"}, {124000, "124"}, {97250, "97.25"}, {120050, "120.05"}, {100001, "100.001"}, {999999, "999.999"}};
  // Zeros at the end of the fraction go and those at its start stay: 120050 is 120 and 050
  // thousandths, so "120.05". A whole tempo gets no point.
  for (const auto& c : cases) EXPECT_EQ(TempoText(c.thousandths), c.text) << c.thousandths;
}

}  // namespace
}  // namespace tobrin::document
