// Fuzzes the text parsers with any bytes: the first byte chooses the
// parser (preset, pattern, kit, or a single setting with either spacing,
// then resolved against the parameter table), the rest is the text.
// Patterns and kits are also resolved into start values, as every
// front-end resolves them.
// Every input must give a parsed result that keeps the parser's promises or
// one clear error; never a crash, a hang or a large allocation (the run's
// -timeout and -malloc_limit_mb see to the last two).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document_source.h"
#include "document/setting_resolver.h"
#include "document/sound_resolution.h"
#include "document/kit_file.h"
#include "document/pattern_file.h"
#include "document/preset_file.h"
#include "document/setting.h"
#include "document/parameter_list.h"
#include "params/parameter_table.h"

namespace {

using namespace tobrin::document;

// Aborting makes the fuzzer report a crash and keep the input that broke the promise.
[[noreturn]] void Fail(const char* promise) {
  std::fprintf(stderr, "files fuzzer: broken promise: %s\n", promise);
  std::abort();
}

void Expect(bool kept, const char* promise) {
  if (!kept) Fail(promise);
}

// Lines end at "\n", "\r\n" or a lone "\r", as the parsers read them.
int LineCount(std::string_view text) {
  // Starting at one makes empty text one line and gives a final line ending an empty line after
  // it. For "a\r\nb\r" the first "\r" is skipped, its "\n" gives 2 and the closing "\r" gives 3.
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++lines;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ++lines;
  }
  return lines;
}

// The parameter model's own list, as every front-end resolves against.
const ParameterList& Parameters() { return TableParameters(); }

// Holds an error against the text that was parsed. The bounds are loose: line and column may be 0,
// the line may be one past the last, and the column is measured against the whole text rather than
// its line.
void CheckError(const FileError& error, const std::string& path, std::string_view text) {
  Expect(error.path == path, "an error names the file");
  Expect(!error.message.empty(), "an error says what is wrong");
  Expect(error.line >= 0 && error.line <= LineCount(text) + 1, "an error's line lies in the file");
  Expect(error.column >= 0 && static_cast<std::size_t>(error.column) <= text.size() + 2, "an error's column is plausible");
  Expect(!error.Text().empty(), "an error has a text");
}

// Checks the limits common to all settings; CheckResolved applies the narrower range of the
// parameter a setting names.
void CheckSetting(const Setting& s) {
  Expect(!s.name.empty(), "a setting has a name");
  Expect(s.group >= 0 && s.group <= kMaxSettingGroup, "a setting's group is within bounds");
  Expect(s.value >= 0 && s.value <= kMaxSettingValue, "a setting's value is within bounds");
  Expect(!s.Text().empty(), "a setting has a canonical text");
}

void CheckResolved(const std::vector<Setting>& settings, const std::string& path, std::string_view text) {
  const auto resolved = ResolveSettings(Parameters(), settings, path);
  // Refusal is a valid outcome here, since a setting can parse and still not fit the parameter
  // table, but the error must meet the same promises as a parser's.
  if (!resolved.Ok()) {
    CheckError(resolved.Error(), path, text);
    return;
  }
  for (const ResolvedSetting& r : resolved.Value()) {
    // Must precede the lookup below, which uses the index unchecked.
    Expect(r.index >= 0 && r.index < static_cast<int>(tobrin::kParameterCount), "a resolved setting names a parameter");
    const auto& p = Parameters()[static_cast<std::size_t>(r.index)];
    Expect(r.value >= p.minimum && r.value <= p.maximum, "a resolved value is within its parameter's range");
    Expect(r.index != static_cast<int>(tobrin::kTriggerIndex), "Trigger is never set by a setting");
  }
}

// The shipped texts that resolution finds by name: one preset, one kit.
const MemoryDocumentSource& Documents() {
  // Built on the first call and kept for the whole run, so each input resolves against the same
  // documents and the returned reference stays valid.
  static const MemoryDocumentSource source = [] {
    MemoryDocumentSource documents;
    documents.AddShipped(DocumentKind::kPreset, "kick", "tobrin-preset 1\nF1 = 60\n");
    documents.AddShipped(DocumentKind::kKit, "kit", "tobrin-kit 1\npad kick C1 kick\npad hat Gb1 choke h\npad k 40\n");
    return documents;
  }();
  return source;
}

void CheckValues(const ParameterValues& values) {
  // Checked first because the loop indexes the values by parameter.
  Expect(values.size() == Parameters().size(), "start values hold every parameter");
  for (const ParameterSpec& p : Parameters()) {
    const int64_t v = values[static_cast<std::size_t>(p.index)];
    // A parameter's noValue passes even when it lies outside minimum to maximum.
    Expect(v == p.noValue || (v >= p.minimum && v <= p.maximum), "a start value is within its parameter's range");
  }
}

// Resolution keeps its promises on whatever parsed: one value list per
// voice, pad and row, every value in range, or one error with a text.
void CheckPatternResolution(std::string_view text, const std::string& path) {
  const auto resolved = ResolvePattern(Parameters(), Documents(), text, path, "");
  // The error's path and line are not compared with the fuzzed text here, unlike in CheckError; a
  // text is all that is asked of it.
  if (!resolved.Ok()) {
    Expect(!resolved.Error().Text().empty(), "a resolution error has a text");
    return;
  }
  const ResolvedPatternDocument& document = resolved.Value();
  // The voices refer to their pattern by address, so this fails if the pointer names anything but
  // the pattern held in the same result.
  Expect(document.voices.pattern == document.pattern.get(), "the resolved voices belong to their pattern");
  Expect(document.voices.voiceValues.size() == document.pattern->voices.size(), "every voice has start values");
  Expect(document.voices.rowSettings.size() == document.pattern->rows.size(), "every row has its settings");
  for (const ParameterValues& values : document.voices.voiceValues) CheckValues(values);
}

void CheckKitResolution(std::string_view text, const std::string& path) {
  const auto resolved = ResolveKitText(Parameters(), Documents(), text, path);
  if (!resolved.Ok()) {
    Expect(!resolved.Error().Text().empty(), "a resolution error has a text");
    return;
  }
  // The sizes must match because values and pads are separate lists, paired by position.
  Expect(resolved.Value().padValues.size() == resolved.Value().kit.pads.size(), "every pad has start values");
  for (const ParameterValues& values : resolved.Value().padValues) CheckValues(values);
}

void FuzzPreset(std::string_view text) {
  const std::string path = "fuzz.preset";
  const auto parsed = ParsePreset(text, path);
  if (!parsed.Ok()) {
    CheckError(parsed.Error(), path, text);
    return;
  }
  std::set<std::pair<std::string, int>> seen;
  for (const Setting& s : parsed.Value().settings) {
    CheckSetting(s);
    Expect(s.line >= 1 && s.line <= LineCount(text), "a setting's line lies in the file");
    // The key is name and group together, so one name may occur again with another group; insert
    // reports false for a repeated pair.
    Expect(seen.insert({s.name, s.group}).second, "a preset sets each name once");
  }
  CheckResolved(parsed.Value().settings, path, text);
}

void FuzzPattern(std::string_view text) {
  const std::string path = "fuzz.pattern";
  // Runs before the separate parse below, so texts that do not parse go through resolution too.
  CheckPatternResolution(text, path);
  const auto parsed = ParsePattern(text, path);
  if (!parsed.Ok()) {
    CheckError(parsed.Error(), path, text);
    return;
  }
  // A copy, because binding a kit works on the pattern itself and the parsed result is const.
  Pattern p = parsed.Value();
  if (!p.kit.empty()) {
    // Rows may name the pads of any kit; bind them to a small fixed one.
    static const Kit kit = ParseKit("tobrin-kit 1\npad kick C1\npad hat Gb1 choke h\npad k 40\n", "fuzz.kit").Value();
    // A pattern that names pads the fixed kit lacks may end here with an error; the checks below
    // see the pattern after binding.
    if (auto error = BindKit(p, kit, path)) {
      CheckError(*error, path, text);
      return;
    }
  }
  Expect(p.tempoThousandths >= kMinTempoThousandths && p.tempoThousandths <= kMaxTempoThousandths, "tempo within limits");
  Expect(p.ticksPerBeat >= 1 && p.ticksPerBeat <= kMaxTicksPerBeat, "ticks per beat within limits");
  Expect(p.loops >= 1 && p.loops <= kMaxLoops, "loops within limits");
  // Ticks count from 0, so a row at kMaxTick needs a length of kMaxTick + 1.
  Expect(p.length >= 1 && p.length <= kMaxTick + 1, "length within limits");
  // Both limits are added because a bound pattern may hold voices for the kit's pads besides its
  // own.
  Expect(p.voices.size() <= static_cast<std::size_t>(kMaxVoices + kMaxPads), "voice count within limits");
  std::set<std::string> names;
  for (const PatternVoice& v : p.voices) {
    Expect(names.insert(v.name).second, "voice names are unique");
    for (const Setting& s : v.settings) CheckSetting(s);
  }
  std::set<std::pair<int64_t, int>> voiceTicks;
  int64_t previousTick = 0;
  for (const PatternRow& r : p.rows) {
    // Equal ticks are allowed, since several voices may start together. Starting previousTick at 0
    // also makes a negative first tick fail.
    Expect(r.tick >= previousTick, "rows are ordered by tick");
    previousTick = r.tick;
    // A length of 16 admits ticks 0 to 15.
    Expect(r.tick >= 0 && r.tick < p.length, "every row lies within one pass");
    // The sign is tested before the cast, which would turn a negative index into a huge unsigned
    // one.
    Expect(r.voice >= 0 && static_cast<std::size_t>(r.voice) < p.voices.size(), "a row's voice is declared");
    Expect(r.volume >= 0 && r.volume <= 255, "a row's volume is a Trigger value");
    // The pair is the key: two voices may share tick 4, but the same voice may not appear there
    // twice.
    Expect(voiceTicks.insert({r.tick, r.voice}).second, "a voice has at most one row per tick");
    for (const Setting& s : r.settings) CheckSetting(s);
  }
}

void FuzzKit(std::string_view text) {
  const std::string path = "fuzz.kit";
  // This resolves presets through Documents(), while the parse below asks the callback, so the two
  // may accept different kits.
  CheckKitResolution(text, path);
  // Presets named "missing" are refused, as a front-end refuses a file it cannot read.
  const KitPresetCheck check = [](const std::string& reference) -> std::optional<std::string> {
    if (reference == "missing") return std::string("no shipped preset 'missing'");
    // No value means the preset is accepted, so every name but "missing" passes this check whether
    // or not such a preset exists.
    return std::nullopt;
  };
  const auto parsed = ParseKit(text, path, check);
  if (!parsed.Ok()) {
    CheckError(parsed.Error(), path, text);
    return;
  }
  const Kit& kit = parsed.Value();
  Expect(!kit.pads.empty() && kit.pads.size() <= static_cast<std::size_t>(kMaxPads), "pad count within limits");
  std::set<std::string> names;
  std::set<int> notes;
  for (const KitPad& pad : kit.pads) {
    Expect(names.insert(pad.name).second, "pad names are unique");
    Expect(notes.insert(pad.note).second, "pad notes are unique");
    // Comes before the round trip below, so NoteName is called only with notes from 0 to 127.
    Expect(pad.note >= 0 && pad.note <= 127, "a pad's note is a MIDI note");
    Expect(ParseNote(NoteName(pad.note)) == pad.note, "a note's name reads back as the note");
    Expect(pad.levelHundredths >= kMinLevelHundredths && pad.levelHundredths <= kMaxLevelHundredths, "level within limits");
    Expect(pad.panHundredths >= -100 && pad.panHundredths <= 100, "pan within limits");
    // Besides -1, the value must be an index into chokeGroups: with one group only 0 is valid.
    Expect(pad.chokeGroup >= -1 && pad.chokeGroup < static_cast<int>(kit.chokeGroups.size()), "a choke group is named");
    // Shows that the parser heeds the callback: a kit that parsed must not contain the name it
    // refuses.
    Expect(pad.preset != "missing", "a refused preset is an error");
    for (const Setting& s : pad.settings) CheckSetting(s);
    // Each pad is resolved on its own, but the whole kit text is passed because an error's line
    // counts from the start of the file.
    CheckResolved(pad.settings, path, text);
  }
}

void FuzzSetting(std::string_view text, SettingSpacing spacing) {
  const std::string path = "command line";
  const auto parsed = ParseSetting(text, path, 1, 1, spacing);
  if (!parsed.Ok()) {
    CheckError(parsed.Error(), path, text);
    return;
  }
  CheckSetting(parsed.Value());
  // The canonical text reads back as the same setting.
  const auto again = ParseSetting(parsed.Value().Text(), path, 1, 1, SettingSpacing::None);
  // The second parse uses SettingSpacing::None whatever the first used, so the canonical text must
  // be valid in that form. Success is checked before Value() is read.
  Expect(again.Ok(), "a setting's canonical text parses");
  Expect(again.Value().name == parsed.Value().name && again.Value().group == parsed.Value().group &&
             again.Value().value == parsed.Value().value,
         "a setting's canonical text means the same setting");
  CheckResolved({parsed.Value()}, path, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Without a first byte there is no parser to choose, and size - 1 below would wrap around.
  if (size == 0) return 0;
  // A view into the fuzzer's buffer, neither copied nor zero-terminated; the text may be empty and
  // may contain zero bytes.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Kits take the 16 values from 0xF0 up, ahead of the modulo. The other 240 split evenly, 60 for
  // each case: 0xEF is 239, and 239 % 4 = 3 selects a setting without spacing. Changing this
  // mapping changes what saved inputs test.
  if (data[0] >= 0xF0) {
    FuzzKit(text);
    return 0;
  }
  switch (data[0] % 4) {
    case 0: FuzzPreset(text); break;
    case 1: FuzzPattern(text); break;
    case 2: FuzzSetting(text, SettingSpacing::AroundEquals); break;
    default: FuzzSetting(text, SettingSpacing::None); break;
  }
  return 0;
}
