/*
 * Parses a kit's text into pads and stops at the first error, which carries its place in the text.
 * The first line that holds words must be the version line, and each later one adds a pad. A pad
 * line is read by position up to its note and optional preset, then as settings and options in any
 * order. The kit fills up as lines are read, so checks for repeated names and notes compare a pad
 * with the earlier ones.
 */
#include "document/kit_file.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/decimal_number.h"
#include "document/text_lines.h"

namespace tobrin::document {
namespace {

const char kVersionKeyword[] = "tobrin-kit";
const char kNoteExpected[] =
    "expected a MIDI note: a number from 0 to 127 or a name from C-2 to G8 (C3 = 60; sharps as flats, Gb1 for F#1, "
    "since '#' starts a comment)";

// After the note these words are read as options, so a preset with exactly such a name cannot be
// written there.
bool IsOption(std::string_view word) { return word == "level" || word == "pan" || word == "choke"; }

// Reads "-3", "+1.5", "0.25" (up to two decimals) as hundredths within
// minimum..maximum.
std::optional<int> Hundredths(std::string_view word, int minimum, int maximum) {
  // ParseDecimal limits only the magnitude, so it gets the larger of the two bounds and the next
  // line checks the real range: for a level of -60 to 12 dB, "20" passes here and is refused
  // there.
  const auto value = ParseDecimal(word, 2, true, std::max(-static_cast<int64_t>(minimum), static_cast<int64_t>(maximum)));
  if (!value || *value < minimum || *value > maximum) return std::nullopt;
  return static_cast<int>(*value);
}

// Serves one Parse call, which moves the kit out. It keeps a view of the text and references to
// the path and the check, so all three must outlive it.
class KitParser {
 public:
  KitParser(std::string_view text, const std::string& path, const KitPresetCheck& checkPreset)
      : text_(text), path_(path), checkPreset_(checkPreset) {}

  Parsed<Kit> Parse() {
    bool versionSeen = false;
    for (const TextLine& line : SplitLines(text_)) {
      // Without the joining, the "F1" of "F1 = 300" would stand alone after the note and be taken
      // for a preset.
      const std::vector<Word> words = JoinSpacedSettings(line.text, SplitWords(line.text));
      if (words.empty()) continue;
      line_ = line.number;
      // The column just past the line's text, where errors about a missing word point: 9 for "pad
      // kick".
      lineEndColumn_ = static_cast<int>(line.text.size()) + 1;
      std::optional<FileError> error;
      if (!versionSeen) {
        error = VersionLine(words);
        versionSeen = true;
      } else if (words[0].text == "pad") {
        error = Pad(words);
      } else if (words[0].text == kVersionKeyword) {
        error = Fail(words[0].column, "the version line may stand only once, before the pads");
      } else {
        error = Fail(words[0].column, "expected a line 'pad NAME NOTE [PRESET] ...', not '" +
                                          std::string(words[0].text) + "'");
      }
      if (error) return *error;
    }
    // Errors about the whole file have no line to point at, so line and column are 0.
    if (!versionSeen)
      return FileError{path_, 0, 0, std::string("empty kit: expected the version line '") + kVersionKeyword + " " +
                                        std::to_string(kKitVersion) + "'"};
    if (kit_.pads.empty()) return FileError{path_, 0, 0, "the kit has no pads: expected a line 'pad NAME NOTE ...'"};
    return std::move(kit_);
  }

 private:
  FileError Fail(int column, std::string message) const { return FileError{path_, line_, column, std::move(message)}; }

  std::optional<FileError> VersionLine(const std::vector<Word>& words) {
    const std::string expected =
        std::string("expected the version line '") + kVersionKeyword + " " + std::to_string(kKitVersion) + "'";
    if (words[0].text != kVersionKeyword) return Fail(words[0].column, expected);
    if (words.size() < 2) return Fail(lineEndColumn_, expected);
    if (words[1].text != std::to_string(kKitVersion))
      return Fail(words[1].column, "unsupported kit version '" + std::string(words[1].text) +
                                       "': this tobrin reads version " + std::to_string(kKitVersion));
    if (words.size() > 2) return Fail(words[2].column, expected);
    return std::nullopt;
  }

  std::optional<FileError> Pad(const std::vector<Word>& words) {
    if (words.size() < 2) return Fail(lineEndColumn_, "expected a pad name after 'pad'");
    const Word& name = words[1];
    if (!IsName(name.text))
      return Fail(name.column, "expected a pad name of letters, digits, '-' and '_' that starts with a letter");
    if (name.text.size() > kMaxPadNameBytes)
      return Fail(name.column, "pad name of " + std::to_string(name.text.size()) + " characters: at most " +
                                   std::to_string(kMaxPadNameBytes) + " (it names the pad's sample files)");
    for (const KitPad& earlier : kit_.pads)
      if (earlier.name == name.text)
        return Fail(name.column, "pad '" + earlier.name + "' is already declared on line " + std::to_string(earlier.line));
    if (static_cast<int>(kit_.pads.size()) >= kMaxPads)
      return Fail(words[0].column, "too many pads (at most " + std::to_string(kMaxPads) + ")");
    KitPad pad;
    pad.name = std::string(name.text);
    pad.line = line_;

    if (words.size() < 3) return Fail(lineEndColumn_, std::string(kNoteExpected) + " after the pad name");
    const auto note = ParseNote(words[2].text);
    if (!note) return Fail(words[2].column, std::string(kNoteExpected) + ", not '" + std::string(words[2].text) + "'");
    for (const KitPad& earlier : kit_.pads)
      if (earlier.note == *note)
        return Fail(words[2].column, "note " + std::to_string(*note) + " (" + NoteName(*note) +
                                         ") is already played by pad '" + earlier.name + "' on line " +
                                         std::to_string(earlier.line));
    pad.note = *note;

    std::size_t next = 3;
    // The fourth word is a preset unless it holds '=' or is an option word: "pad kick 36 level -3"
    // names no preset.
    if (words.size() > 3 && words[3].text.find('=') == std::string_view::npos && !IsOption(words[3].text)) {
      pad.preset = std::string(words[3].text);
      pad.presetColumn = words[3].column;
      next = 4;
      // An empty check accepts every preset; otherwise a returned reason refuses it at the
      // preset's column.
      if (checkPreset_) {
        if (auto reason = checkPreset_(pad.preset)) return Fail(pad.presetColumn, "pad '" + pad.name + "': " + *reason);
      }
    }
    bool levelSeen = false, panSeen = false, chokeSeen = false;
    while (next < words.size()) {
      const Word& word = words[next];
      if (!IsOption(word.text)) {
        Parsed<Setting> setting = ParseSetting(word.text, path_, line_, word.column, SettingSpacing::AroundEquals);
        if (!setting.Ok()) {
          // A word with '=' was meant as a setting, so its own error says more; for other words
          // the message lists the options too.
          if (word.text.find('=') != std::string_view::npos) return setting.Error();
          return Fail(word.column, "expected a setting NAME=VALUE or 'level', 'pan' or 'choke', not '" +
                                       std::string(word.text) + "'");
        }
        pad.settings.push_back(std::move(setting.Value()));
        ++next;
        continue;
      }
      const std::string keyword(word.text);
      // A reference, so that setting `seen` below marks this option's own flag and a second use on
      // the line fails.
      bool& seen = keyword == "level" ? levelSeen : keyword == "pan" ? panSeen : chokeSeen;
      if (seen) return Fail(word.column, "'" + keyword + "' is given twice");
      seen = true;
      const bool hasValue = next + 1 < words.size();
      const int valueColumn = hasValue ? words[next + 1].column : lineEndColumn_;
      const std::string value = hasValue ? std::string(words[next + 1].text) : std::string();
      if (keyword == "level") {
        const auto level = hasValue ? Hundredths(value, kMinLevelHundredths, kMaxLevelHundredths) : std::nullopt;
        if (!level)
          return Fail(valueColumn, "expected a level from -60 to 12 dB (up to two decimals) after 'level'" +
                                       (hasValue ? ", not '" + value + "'" : std::string()));
        pad.levelHundredths = *level;
      } else if (keyword == "pan") {
        const auto pan = hasValue ? Hundredths(value, -100, 100) : std::nullopt;
        if (!pan)
          return Fail(valueColumn, "expected a pan from -1 (left) to 1 (right) (up to two decimals) after 'pan'" +
                                       (hasValue ? ", not '" + value + "'" : std::string()));
        pad.panHundredths = *pan;
      } else {
        if (!hasValue || !IsName(value))
          return Fail(valueColumn, "expected a choke group name of letters, digits, '-' and '_' that starts with a letter after 'choke'" +
                                       (hasValue ? ", not '" + value + "'" : std::string()));
        const auto group = std::find(kit_.chokeGroups.begin(), kit_.chokeGroups.end(), value);
        // Groups are numbered in order of first use. For a new name the search ends at end(),
        // whose distance is the index the name gets from push_back; the subtraction must come
        // first, since push_back may invalidate `group`.
        pad.chokeGroup = static_cast<int>(group - kit_.chokeGroups.begin());
        if (group == kit_.chokeGroups.end()) kit_.chokeGroups.push_back(value);
      }
      // Steps over the keyword and its value; a missing value has already returned an error above.
      next += 2;
    }
    kit_.pads.push_back(std::move(pad));
    return std::nullopt;
  }

  std::string_view text_;
  const std::string& path_;
  const KitPresetCheck& checkPreset_;
  Kit kit_;
  int line_ = 0;
  int lineEndColumn_ = 0;
};

}  // namespace

// Turns decibels into an amplitude factor, 10^(dB / 20); the 2000 also takes out the hundredths. A
// level of 0 gives 1, and -600 (-6 dB) gives about 0.5.
double KitPad::Gain() const { return std::pow(10.0, static_cast<double>(levelHundredths) / 2000.0); }

std::optional<int> ParseNote(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (IsDigit(text[0])) {
    // Three digits at most keep the sum small before the range check. Leading zeros are accepted,
    // so "036" is 36.
    if (text.size() > 3 || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    if (value > 127) return std::nullopt;
    return value;
  }
  // Semitones above C, indexed from 'A'. Octaves begin at C, so A and B stand at the top of
  // theirs.
  static constexpr int kPitchClass[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text[0] < 'A' || text[0] > 'G') return std::nullopt;
  int pitch = kPitchClass[text[0] - 'A'];
  text.remove_prefix(1);
  if (!text.empty() && text[0] == 'b') {
    // Cb becomes -1 and is not wrapped, so it falls into the octave below: Cb3 is 59, the same
    // note as B2.
    --pitch;
    text.remove_prefix(1);
  }
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Exactly one octave digit must be left, and "-0" is refused.
  if (text.size() != 1 || !IsDigit(text[0]) || (negative && text[0] == '0')) return std::nullopt;
  const int octave = negative ? -(text[0] - '0') : text[0] - '0';
  // Octave -2 starts at note 0, so C3 is (3 + 2) × 12 + 0 = 60. The letters reach past both ends
  // of the range: Cb-2 gives -1 and Ab8 gives 128, both refused below.
  const int note = (octave + 2) * 12 + pitch;
  if (note < 0 || note > 127) return std::nullopt;
  return note;
}

// The reverse of ParseNote, with flats for the black keys so that the name can be written in a
// kit: 54 is "Gb2". `note` must not be negative, or the remainder would index before the table.
std::string NoteName(int note) {
  static const char* const kNames[] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
  return kNames[note % 12] + std::to_string(note / 12 - 2);
}

Parsed<Kit> ParseKit(std::string_view text, const std::string& path, const KitPresetCheck& checkPreset) {
  return KitParser(text, path, checkPreset).Parse();
}

}  // namespace tobrin::document
