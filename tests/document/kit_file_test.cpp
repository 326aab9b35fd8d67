// Kit files: pads with notes, presets, settings and options; note names;
// refusals with their place.
#include <gtest/gtest.h>

#include "document/kit_file.h"

namespace tobrin::document {
namespace {

// The five pads cover a preset by name, a preset by path and no preset, with settings and options
// mixed in different orders.
TEST(ParseKit, ReadsPadsWithOptionsInAnyOrder) {
  const Parsed<Kit> parsed = ParseKit(
      "# a kit\n"
      "tobrin-kit 1\n"
      "pad kick C1 punchy-kick\n"
      "pad snare 38 ../presets/noise-snare.preset level -2.5 F2=200\n"
      "pad closed-hat Gb1 noise-hat choke hats\n"
      "pad open-hat Bb1 noise-hat AmpLen1:1=40 choke hats pan 0.3 level +1\n"
      "pad clap Eb1 F1wave=1 pan -1\n",
      "k.kit");
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Text();
  const Kit& kit = parsed.Value();
  ASSERT_EQ(kit.pads.size(), 5u);
  EXPECT_EQ(kit.pads[0].name, "kick");
  // Octaves start at -2, so C1 is (1 + 2) * 12 = 36.
  EXPECT_EQ(kit.pads[0].note, 36);
  EXPECT_EQ(kit.pads[0].preset, "punchy-kick");
  // Columns count from 1: "pad kick C1 " takes 12 characters, so the preset starts at 13.
  EXPECT_EQ(kit.pads[0].presetColumn, 13);
  EXPECT_EQ(kit.pads[0].levelHundredths, 0);
  EXPECT_EQ(kit.pads[0].Gain(), 1.0);  // exactly: a 0 dB pad leaves samples as they are
  EXPECT_EQ(kit.pads[0].chokeGroup, -1);
  EXPECT_EQ(kit.pads[0].line, 3);
  EXPECT_EQ(kit.pads[1].preset, "../presets/noise-snare.preset");
  // Levels are kept as whole hundredths of a dB, so -2.5 becomes -250.
  EXPECT_EQ(kit.pads[1].levelHundredths, -250);
  ASSERT_EQ(kit.pads[1].settings.size(), 1u);
  EXPECT_EQ(kit.pads[1].settings[0].Text(), "F2=200");
  // chokeGroup is an index into kit.chokeGroups, or -1 for none. Both hats name the same group, so
  // they share index 0 and the list holds "hats" once.
  EXPECT_EQ(kit.pads[2].chokeGroup, 0);
  EXPECT_EQ(kit.pads[3].chokeGroup, 0);
  EXPECT_EQ(kit.pads[3].panHundredths, 30);
  EXPECT_EQ(kit.pads[3].levelHundredths, 100);
  EXPECT_EQ(kit.pads[3].settings[0].Text(), "AmpLen1:1=40");
  // The word after the note contains '=', so it is read as a setting and the preset stays empty.
  EXPECT_EQ(kit.pads[4].preset, "");
  EXPECT_EQ(kit.pads[4].panHundredths, -100);
  EXPECT_EQ(kit.chokeGroups, std::vector<std::string>{"hats"});
  // Decibels to amplitude: 10^(-2.5 / 20) is about 0.7498942.
  EXPECT_NEAR(kit.pads[1].Gain(), 0.7498942, 1e-7);
}

// Spaces around '=' as presets and patterns allow, with or without a
// preset before and options after; none of the words is taken for a preset.
TEST(ParseKit, SettingsTakeSpacesAroundEquals) {
  for (const std::string pad : {"pad k C1 F1 = 100 AmpLen1:1= 40 level 1", "pad k C1 tom F1 =100 AmpLen1:1 =40 level 1",
                                "pad k C1 tom F1= 100 AmpLen1:1 = 40 level 1", "pad k C1 F1=100 AmpLen1:1=40 level 1"}) {
    SCOPED_TRACE(pad);
    const Parsed<Kit> parsed = ParseKit("tobrin-kit 1\n" + pad + "\n", "k.kit");
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().Text();
    const KitPad& parsedPad = parsed.Value().pads.at(0);
    EXPECT_EQ(parsedPad.preset, pad.find("tom") != std::string::npos ? "tom" : "");
    ASSERT_EQ(parsedPad.settings.size(), 2u);
    EXPECT_EQ(parsedPad.settings[0].Text(), "F1=100");
    // find counts from 0 and columns from 1: in "pad k C1 F1 = 100" the name is at index 9, so
    // column 10. The place is that of the setting's name, whatever the spacing around '='.
    EXPECT_EQ(parsedPad.settings[0].column, static_cast<int>(pad.find("F1")) + 1);
    EXPECT_EQ(parsedPad.settings[1].Text(), "AmpLen1:1=40");
    EXPECT_EQ(parsedPad.levelHundredths, 100);
  }
}

// A note is (octave + 2) * 12 plus the semitone, with a flat taking one away: Gb1 is 36 + 7 - 1 =
// 42, and Cb3 is 60 - 1 = 59, crossing into the octave below.
TEST(ParseNote, NamesAndNumbersMeetAtTheirEnds) {
  struct Case {
    const char* text;
    int note;
  };
  for (const Case& c : {Case{"C-2", 0}, Case{"Db-2", 1}, Case{"B-1", 23}, Case{"C1", 36}, Case{"Gb1", 42},
                        Case{"C3", 60}, Case{"A3", 69}, Case{"Cb3", 59}, Case{"G8", 127}, Case{"0", 0},
                        Case{"127", 127}}) {
    EXPECT_EQ(ParseNote(c.text), std::optional<int>(c.note)) << c.text;
  }
  // Ab8 would be 128 and Cb-2 would be -1, each one step outside the range. The others break the
  // spelling: sharps, lower case, double flats, an unknown letter, or a missing or impossible
  // octave.
  for (const char* bad : {"Ab8", "Cb-2", "C-0", "128", "1000", "H1", "c1", "C", "C10", "C#1", "Cbb1", "-1", ""})
    EXPECT_EQ(ParseNote(bad), std::nullopt) << bad;
  // The round trip ties the two functions together: whatever spelling NoteName picks, ParseNote
  // must accept it and return the same number.
  for (int note = 0; note <= 127; ++note) EXPECT_EQ(ParseNote(NoteName(note)), std::optional<int>(note)) << note;
}

TEST(ParseKit, AskedPresetCheckRefusesAtThePresetsPlace) {
  std::vector<std::string> asked;
  const KitPresetCheck check = [&asked](const std::string& reference) -> std::optional<std::string> {
    asked.push_back(reference);
    if (reference == "missing") return std::string("no shipped preset 'missing'");
    return std::nullopt;
  };
  const std::string head = "tobrin-kit 1\npad kick C1 punchy-kick\n";
  ASSERT_TRUE(ParseKit(head, "k.kit", check).Ok());
  EXPECT_EQ(asked, std::vector<std::string>{"punchy-kick"});
  const Parsed<Kit> parsed = ParseKit(head + "pad tom D1   missing level 2\n", "k.kit", check);
  ASSERT_FALSE(parsed.Ok());
  // "pad tom D1" and three spaces take 13 characters, so the refusal points at column 14, where
  // the preset's name starts. The callback's reason follows the pad's name.
  EXPECT_EQ(parsed.Error().Text(), "k.kit:3:14: pad 'tom': no shipped preset 'missing'");
}

// Line and column are both 0 when the error belongs to the whole kit and not to one place. The
// message needs to be just a part of the reported one.
struct BadKit {
  std::string text;
  int line;
  int column;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and shows the kit's text for a failing case
// instead of the struct's raw bytes.
void PrintTo(const BadKit& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class BadKits : public testing::TestWithParam<BadKit> {};

TEST_P(BadKits, ReportPlaceAndReason) {
  const Parsed<Kit> parsed = ParseKit(GetParam().text, "x.kit");
  ASSERT_FALSE(parsed.Ok());
  EXPECT_EQ(parsed.Error().line, GetParam().line) << parsed.Error().Text();
  EXPECT_EQ(parsed.Error().column, GetParam().column) << parsed.Error().Text();
  EXPECT_NE(parsed.Error().message.find(GetParam().message), std::string::npos) << parsed.Error().Text();
}

const std::string kHead = "tobrin-kit 1\npad k C1\n";

std::string SixteenPads() {
  std::string text = "tobrin-kit 1\n";
  for (int i = 0; i < 16; ++i) text += "pad p" + std::to_string(i) + " " + std::to_string(40 + i) + "\n";
  return text;
}

// A missing word is reported just past the end of what precedes it: "pad s" is 5 characters long,
// so its missing note is at column 6. A wrong or repeated word is reported where it starts, as
// with the second 'level' at column 18. Level 1.255 is within the range but has three decimals,
// one more than hundredths can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadKits,
    testing::Values(
        BadKit{"", 0, 0, "empty kit"},
        BadKit{"# nothing\n\n", 0, 0, "empty kit"},
        BadKit{"tobrin-kit 1\n", 0, 0, "the kit has no pads"},
        BadKit{"pad k C1\n", 1, 1, "expected the version line 'tobrin-kit 1'"},
        BadKit{"tobrin-kit 2\n", 1, 12, "unsupported kit version '2'"},
        BadKit{"tobrin-kit\n", 1, 11, "expected the version line"},
        BadKit{"tobrin-kit 1 x\n", 1, 14, "expected the version line"},
        BadKit{kHead + "tobrin-kit 1\n", 3, 1, "the version line may stand only once"},
        BadKit{kHead + "voice s D1\n", 3, 1, "expected a line 'pad NAME NOTE"},
        BadKit{kHead + "pad\n", 3, 4, "expected a pad name"},
        BadKit{kHead + "pad 2k D1\n", 3, 5, "expected a pad name"},
        BadKit{kHead + "pad k D1\n", 3, 5, "pad 'k' is already declared on line 2"},
        BadKit{kHead + "pad s\n", 3, 6, "expected a MIDI note"},
        BadKit{kHead + "pad s H1\n", 3, 7, "expected a MIDI note: a number from 0 to 127 or a name from C-2 to G8"},
        BadKit{kHead + "pad s 128\n", 3, 7, "not '128'"},
        BadKit{kHead + "pad s 36\n", 3, 7, "note 36 (C1) is already played by pad 'k' on line 2"},
        BadKit{SixteenPads() + "pad p16 100\n", 18, 1, "too many pads (at most 16)"},
        BadKit{kHead + "pad s D1 noise-snare F1=\n", 3, 25, "expected a decimal value"},
        BadKit{kHead + "pad s D1 noise-snare loud\n", 3, 22, "expected a setting NAME=VALUE or 'level', 'pan' or 'choke'"},
        BadKit{kHead + "pad s D1 level\n", 3, 15, "expected a level from -60 to 12 dB"},
        BadKit{kHead + "pad s D1 level 12.01\n", 3, 16, "not '12.01'"},
        BadKit{kHead + "pad s D1 level -60.5\n", 3, 16, "expected a level"},
        BadKit{kHead + "pad s D1 level 1.255\n", 3, 16, "expected a level"},
        BadKit{kHead + "pad s D1 level 3dB\n", 3, 16, "expected a level"},
        BadKit{kHead + "pad s D1 level 1 level 2\n", 3, 18, "'level' is given twice"},
        BadKit{kHead + "pad s D1 pan 1.5\n", 3, 14, "expected a pan from -1 (left) to 1 (right)"},
        BadKit{kHead + "pad s D1 pan -\n", 3, 14, "expected a pan"},
        BadKit{kHead + "pad s D1 pan .5\n", 3, 14, "expected a pan"},
        BadKit{kHead + "pad s D1 pan 0 pan 0\n", 3, 16, "'pan' is given twice"},
        BadKit{kHead + "pad s D1 choke\n", 3, 15, "expected a choke group name"},
        BadKit{kHead + "pad s D1 choke 1st\n", 3, 16, "expected a choke group name"},
        BadKit{kHead + "pad s D1 choke a choke b\n", 3, 18, "'choke' is given twice"}));

}  // namespace
}  // namespace tobrin::document
