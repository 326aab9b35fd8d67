// Sound resolution: hits, kits and patterns over the defaults with presets
// and kits found by a document source, the files each reads, and refusals
// with the place in the document that named the faulty file.
#include <gtest/gtest.h>

#include <string>

#include "document/document_source.h"
#include "document/sound_resolution.h"

namespace tobrin::document {
namespace {

// Resolves hits, kits and patterns against documents held in memory and checks the final parameter
// values, the list of files read and the text of refusals. Shipped supplies two presets and a kit;
// a test adds a file of its own where it needs one. Values build up in layers, from the defaults
// through a preset to the settings written beside it. ValueOf looks a result up by parameter name,
// so the tests do not depend on positions in the table.
const ParameterList& Parameters() { return TableParameters(); }

// The value of the parameter `name` (its `occurrence`-th of that name).
int64_t ValueOf(const ParameterValues& values, const std::string& name, int occurrence = 1) {
  // The position comes from spec.index, not from the order of this loop. A name may occur several
  // times, so the occurrence is part of the match.
  for (const ParameterSpec& spec : Parameters())
    if (spec.name == name && spec.occurrence == occurrence) return values[static_cast<std::size_t>(spec.index)];
  // Records a failure and goes on, so a misspelt name fails the test whatever the returned -1 is
  // compared with.
  ADD_FAILURE() << "no parameter " << name;
  return -1;
}

MemoryDocumentSource Shipped() {
  MemoryDocumentSource source;
  source.AddShipped(DocumentKind::kPreset, "low", "tobrin-preset 1\nF1 = 60\n");
  // Well formed as text but refused when it is resolved; the tests use it for a fault that lies
  // inside a preset and not in the document naming it.
  source.AddShipped(DocumentKind::kPreset, "broken", "tobrin-preset 1\nF1 = 99999999\n");
  source.AddShipped(DocumentKind::kKit, "two",
                    "tobrin-kit 1\npad kick C1 low\npad hat Gb1 F1wave=1 AmpLen1:1=20 choke hats\n");
  return source;
}

TEST(ResolveHit, AppliesPresetThenSettingsOverTheDefaults) {
  const MemoryDocumentSource source = Shipped();
  const ParameterValues defaults = DefaultValues(Parameters());
  // With no preset and no settings the defaults come through unchanged and no file counts as read.
  const auto plain = ResolveHit(Parameters(), source, "", "", {});
  ASSERT_TRUE(plain.Ok());
  EXPECT_EQ(plain.Value().values, defaults);
  EXPECT_TRUE(plain.Value().inputs.empty());

  // Line and column are 0 because this setting stands for one from the command line, which has no
  // place in a file.
  const auto settings = ResolveSettings(Parameters(), {ParseSetting("F2=300", "cl", 0, 0, SettingSpacing::None).Value()}, "cl");
  ASSERT_TRUE(settings.Ok());
  const auto hit = ResolveHit(Parameters(), source, "low", "", settings.Value());
  ASSERT_TRUE(hit.Ok()) << hit.Error().Text();
  EXPECT_EQ(ValueOf(hit.Value().values, "F1"), 60);
  // F1 comes from the preset and F2 from the setting, so the setting is added without losing what
  // the preset gave.
  EXPECT_EQ(ValueOf(hit.Value().values, "F2"), 300);
  // The shipped name "low" is listed under its file name, with the ending added.
  EXPECT_EQ(hit.Value().inputs, std::vector<std::string>{"low.preset"});
}

TEST(ResolveKit, GivesEachPadItsValuesAndListsTheFilesRead) {
  const MemoryDocumentSource source = Shipped();
  const auto kit = ResolveKit(Parameters(), source, "two", "");
  ASSERT_TRUE(kit.Ok()) << kit.Error().Text();
  EXPECT_EQ(kit.Value().name, "two");
  ASSERT_EQ(kit.Value().padValues.size(), 2u);
  EXPECT_EQ(ValueOf(kit.Value().padValues[0], "F1"), 60);
  // The hat pad names no preset, so its F1 is the default and not the 60 that the pad before it
  // took from "low".
  EXPECT_EQ(ValueOf(kit.Value().padValues[1], "F1"), ValueOf(DefaultValues(Parameters()), "F1"));
  EXPECT_EQ(ValueOf(kit.Value().padValues[1], "F1wave"), 1);
  // Group 1 in AmpLen1:1 is the first occurrence, which ValueOf looks up by default.
  EXPECT_EQ(ValueOf(kit.Value().padValues[1], "AmpLen1"), 20);
  // The kit comes first and then the presets its pads name, in the order they are read.
  EXPECT_EQ(kit.Value().inputs, (std::vector<std::string>{"two.kit", "low.preset"}));
}

TEST(ResolveKit, RefusesWithThePlaceThatNamedTheFault) {
  const MemoryDocumentSource source = Shipped();
  // A preset that cannot be found is reported at the word in the kit that names it, column 13. One
  // that is found but faulty is reported at its own line and column, as with broken.preset:2:6. A
  // bare name is looked up among the shipped presets, a path among the given files.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"tobrin-kit 1\npad kick C1 missing\n", "k.kit:2:13: pad 'kick': no shipped preset 'missing'"},
      {"tobrin-kit 1\npad kick C1 broken\n", "broken.preset:2:6: "},
      {"tobrin-kit 1\npad kick C1 F1=10 F1:1=20\n", "k.kit:2:19: 'F1:1' is already set at column 13 ('F1=10')"},
      {"tobrin-kit 1\npad kick C1 sub/x.preset\n", "k.kit:2:13: pad 'kick': no file 'sub/x.preset' was given"},
  };
  for (const auto& c : cases) {
    const auto kit = ResolveKitText(Parameters(), source, c.text, "k.kit");
    ASSERT_FALSE(kit.Ok()) << c.text;
    // rfind with position 0 tests only the start of the text, so a case may give just the place
    // and leave the rest open.
    EXPECT_EQ(kit.Error().Text().rfind(c.error, 0), 0u) << kit.Error().Text();
  }
}

TEST(ResolvePattern, BindsTheKitAndResolvesVoicesAndRows) {
  MemoryDocumentSource source = Shipped();
  source.AddFile("songs/lead.preset", "tobrin-preset 1\nF1 = 500\n");
  const char* text =
      "tobrin-pattern 1\ntempo 120\nlength 4\nkit two\n"
      "voice lead lead.preset F2=900\n"
      "0 kick 100\n1 lead 90 F1=510\n2 hat 80\n";
  // The last argument is the folder of the pattern: lead.preset in the text is found as
  // songs/lead.preset.
  const auto document = ResolvePattern(Parameters(), source, text, "songs/p.pattern", "songs");
  ASSERT_TRUE(document.Ok()) << document.Error().Text();
  const ResolvedPatternDocument& resolved = document.Value();
  ASSERT_TRUE(resolved.kit.has_value());
  // The voices refer to the pattern that the document holds by pointer, so they are of use only as
  // long as that document lives.
  EXPECT_EQ(resolved.voices.pattern, resolved.pattern.get());
  ASSERT_EQ(resolved.voices.voiceValues.size(), resolved.pattern->voices.size());
  // One list for each row, including the two rows that set nothing.
  ASSERT_EQ(resolved.voices.rowSettings.size(), 3u);
  // The pads of the kit join the declared voice in this list, so lead is found by its name and not
  // by a fixed index.
  for (std::size_t v = 0; v < resolved.pattern->voices.size(); ++v) {
    const PatternVoice& voice = resolved.pattern->voices[v];
    if (voice.name == "lead") {
      // Still 500 although a row sets F1=510: a row's settings stay in rowSettings and do not
      // enter the voice's starting values.
      EXPECT_EQ(ValueOf(resolved.voices.voiceValues[v], "F1"), 500);
      EXPECT_EQ(ValueOf(resolved.voices.voiceValues[v], "F2"), 900);
    } else {
      ASSERT_GE(voice.pad, 0);
      // A voice made from a pad starts with exactly that pad's values, and voice.pad is the index
      // to them.
      EXPECT_EQ(resolved.voices.voiceValues[v], resolved.kit->padValues[static_cast<std::size_t>(voice.pad)]);
    }
  }
  // The kit and its presets are listed ahead of the presets named by voices.
  EXPECT_EQ(resolved.inputs, (std::vector<std::string>{"two.kit", "low.preset", "songs/lead.preset"}));
}

TEST(ResolvePattern, RefusesWithThePatternsPlace) {
  const MemoryDocumentSource source = Shipped();
  // In these cases the pattern itself names the fault, so the place is the pattern's: the preset
  // word of "voice a gone" is at column 9. A setting given twice in a row is blamed on the second
  // one, at column 14, and the message quotes the first. A preset written as "-" means standard
  // input and is refused for a voice.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"tobrin-pattern 1\ntempo 120\nlength 4\nkit nothing\n0 kick 100\n",
       "p.pattern:4:5: kit 'nothing': no shipped kit 'nothing'"},
      {"tobrin-pattern 1\ntempo 120\nlength 4\nvoice a gone\n0 a 100\n",
       "p.pattern:4:9: voice 'a': no shipped preset 'gone'"},
      {"tobrin-pattern 1\ntempo 120\nlength 4\nvoice a -\n0 a 100\n",
       "p.pattern:4:9: voice 'a': a voice's preset cannot be read from standard input"},
      {"tobrin-pattern 1\ntempo 120\nlength 4\nvoice a\n0 a 100 F1=3 F1=4\n",
       "p.pattern:5:14: 'F1' is already set at column 9 ('F1=3')"},
  };
  for (const auto& c : cases) {
    const auto document = ResolvePattern(Parameters(), source, c.text, "p.pattern", "");
    ASSERT_FALSE(document.Ok()) << c.text;
    EXPECT_EQ(document.Error().Text().rfind(c.error, 0), 0u) << document.Error().Text();
  }
}

}  // namespace
}  // namespace tobrin::document
