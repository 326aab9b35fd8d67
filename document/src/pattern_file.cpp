/*
 * Parses pattern text into a Pattern: the first non-blank line must be the version line, then
 * lines that start with a digit are rows and the others header lines. Parsing stops at the first
 * error. After the last line the rows are sorted, the pass length is derived or checked and the
 * total number of ticks is limited. A row that names no declared voice is accepted if a kit line
 * stands above it, and is marked with voice -1. BindKit later appends the pads as voices and
 * resolves those rows, so it must run before row.voice serves as an index.
 */
#include "document/pattern_file.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "document/kit_file.h"
#include "document/decimal_number.h"
#include "document/text_lines.h"

namespace tobrin::document {
namespace {

// Reads a whole decimal number from `word` that must lie in minimum..maximum.
std::optional<int64_t> WholeNumber(std::string_view word, int64_t minimum, int64_t maximum) {
  const auto value = ParseDecimal(word, 0, false, maximum);
  if (!value || *value < minimum) return std::nullopt;
  return value;
}

// Reads a tempo with up to three decimals ("120", "97.5") as thousandths.
std::optional<int64_t> TempoThousandths(std::string_view word) {
  // With three decimals the result is scaled by 1000, so "97.5" comes back as 97500.
  const auto thousandths = ParseDecimal(word, 3, false, kMaxTempoThousandths);
  if (!thousandths || *thousandths < kMinTempoThousandths) return std::nullopt;
  return thousandths;
}

// Good for one Parse call, because Finish moves the pattern out. It holds a view of the text and a
// reference to the path, so both must outlive it.
class PatternParser {
 public:
  PatternParser(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  Parsed<Pattern> Parse() {
    bool versionSeen = false;
    for (const TextLine& line : SplitLines(text_)) {
      const std::vector<Word> words = JoinSpacedSettings(line.text, SplitWords(line.text));
      if (words.empty()) continue;
      // Set before the handlers run, since Fail reads line_ for the error position.
      line_ = line.number;
      // Column just past the text, used when a word is missing: a line holding only the five
      // characters of "voice" gives 6.
      lineEndColumn_ = static_cast<int>(line.text.size()) + 1;
      std::optional<FileError> error;
      if (!versionSeen) {
        error = VersionLine(words);
        versionSeen = true;
      } else if (IsDigit(words[0].text[0])) {
        error = Row(words);
      } else {
        error = HeaderLine(words);
      }
      if (error) return *error;
    }
    if (!versionSeen) return FileError{path_, 0, 0, "empty pattern: expected the version line 'tobrin-pattern 1'"};
    if (pattern_.tempoThousandths == 0) return FileError{path_, 0, 0, "no tempo: expected a line 'tempo BPM'"};
    return Finish();
  }

 private:
  FileError Fail(int column, std::string message) const { return FileError{path_, line_, column, std::move(message)}; }

  std::optional<FileError> VersionLine(const std::vector<Word>& words) {
    const std::string expected = "expected the version line 'tobrin-pattern " + std::to_string(kPatternVersion) + "'";
    if (words[0].text != "tobrin-pattern") return Fail(words[0].column, expected);
    if (words.size() < 2) return Fail(lineEndColumn_, expected);
    if (words[1].text != std::to_string(kPatternVersion))
      return Fail(words[1].column, "unsupported pattern version '" + std::string(words[1].text) +
                                       "': this tobrin reads version " + std::to_string(kPatternVersion));
    if (words.size() > 2) return Fail(words[2].column, expected);
    return std::nullopt;
  }

  // A keyword with exactly one number; `seen` refuses a second such line.
  std::optional<FileError> SingleNumber(const std::vector<Word>& words, bool& seen, const std::string& what,
                                        int64_t minimum, int64_t maximum, int64_t& out) {
    const std::string keyword(words[0].text);
    if (seen) return Fail(words[0].column, "'" + keyword + "' is given twice");
    seen = true;
    if (words.size() < 2) return Fail(lineEndColumn_, "expected " + what + " after '" + keyword + "'");
    const auto value = WholeNumber(words[1].text, minimum, maximum);
    if (!value)
      return Fail(words[1].column, "expected " + what + " from " + std::to_string(minimum) + " to " +
                                       std::to_string(maximum) + ", not '" + std::string(words[1].text) + "'");
    if (words.size() > 2) return Fail(words[2].column, "expected the end of the line after '" + keyword + "'");
    out = *value;
    return std::nullopt;
  }

  std::optional<FileError> HeaderLine(const std::vector<Word>& words) {
    const std::string_view keyword = words[0].text;
    // Handled apart from SingleNumber because a tempo may have decimals.
    if (keyword == "tempo") {
      if (tempoSeen_) return Fail(words[0].column, "'tempo' is given twice");
      tempoSeen_ = true;
      if (words.size() < 2) return Fail(lineEndColumn_, "expected a tempo in beats per minute after 'tempo'");
      const auto tempo = TempoThousandths(words[1].text);
      if (!tempo)
        return Fail(words[1].column, "expected a tempo from 1 to 999.999 beats per minute (up to three decimals), not '" +
                                         std::string(words[1].text) + "'");
      if (words.size() > 2) return Fail(words[2].column, "expected the end of the line after the tempo");
      pattern_.tempoThousandths = *tempo;
      return std::nullopt;
    }
    if (keyword == "ticks-per-beat") {
      int64_t value = 0;
      auto error = SingleNumber(words, ticksSeen_, "a number of ticks per beat", 1, kMaxTicksPerBeat, value);
      // Stored before the error is looked at, so a failed line leaves 0 here; Parse then returns
      // the error and not the pattern.
      pattern_.ticksPerBeat = static_cast<int>(value);
      return error;
    }
    if (keyword == "loop") {
      int64_t value = 0;
      auto error = SingleNumber(words, loopSeen_, "a number of passes", 1, kMaxLoops, value);
      pattern_.loops = static_cast<int>(value);
      return error;
    }
    if (keyword == "length") {
      // Remembered for Finish, which can compare the length with the rows only after the last
      // line, when line_ has moved on.
      lengthLine_ = line_;
      lengthColumn_ = words.size() > 1 ? words[1].column : lineEndColumn_;
      // Ticks count from 0, so a row at kMaxTick needs a length of kMaxTick + 1.
      return SingleNumber(words, lengthSeen_, "a pass length in ticks", 1, kMaxTick + 1, pattern_.length);
    }
    if (keyword == "voice") return Voice(words);
    if (keyword == "kit") return KitLine(words);
    return Fail(words[0].column,
                "expected 'tempo', 'ticks-per-beat', 'loop', 'length', 'voice', 'kit' or a row starting with a tick number, not '" +
                    std::string(keyword) + "'");
  }

  std::optional<FileError> Settings(const std::vector<Word>& words, std::size_t from, std::vector<Setting>& out) {
    for (std::size_t i = from; i < words.size(); ++i) {
      Parsed<Setting> setting = ParseSetting(words[i].text, path_, line_, words[i].column, SettingSpacing::AroundEquals);
      if (!setting.Ok()) return setting.Error();
      out.push_back(std::move(setting.Value()));
    }
    return std::nullopt;
  }

  std::optional<FileError> Voice(const std::vector<Word>& words) {
    if (words.size() < 2) return Fail(lineEndColumn_, "expected a voice name after 'voice'");
    const Word& name = words[1];
    if (!IsName(name.text))
      return Fail(name.column, "expected a voice name of letters, digits, '-' and '_' that starts with a letter");
    for (const PatternVoice& earlier : pattern_.voices)
      if (earlier.name == name.text)
        return Fail(name.column, "voice '" + earlier.name + "' is already declared on line " + std::to_string(earlier.line));
    if (static_cast<int>(pattern_.voices.size()) >= kMaxVoices)
      return Fail(words[0].column, "too many voices (at most " + std::to_string(kMaxVoices) + ")");
    PatternVoice voice;
    voice.name = std::string(name.text);
    voice.line = line_;
    std::size_t next = 2;
    // The third word is a preset unless it holds '=', which marks a setting. In "voice bass deep
    // F1=3" the preset is "deep" and the settings start at index 3; without "deep" they start at
    // index 2.
    if (words.size() > 2 && words[2].text.find('=') == std::string_view::npos) {
      voice.preset = std::string(words[2].text);
      voice.presetColumn = words[2].column;
      next = 3;
    }
    if (auto error = Settings(words, next, voice.settings)) return error;
    pattern_.voices.push_back(std::move(voice));
    return std::nullopt;
  }

  std::optional<FileError> KitLine(const std::vector<Word>& words) {
    // A kit word is not empty, so the stored name also tells that a kit line was seen.
    if (!pattern_.kit.empty()) return Fail(words[0].column, "'kit' is given twice");
    if (words.size() < 2) return Fail(lineEndColumn_, "expected a kit name or file after 'kit'");
    if (words.size() > 2) return Fail(words[2].column, "expected the end of the line after the kit");
    pattern_.kit = std::string(words[1].text);
    pattern_.kitLine = line_;
    pattern_.kitColumn = words[1].column;
    return std::nullopt;
  }

  std::optional<FileError> Row(const std::vector<Word>& words) {
    PatternRow row;
    row.line = line_;
    const auto tick = WholeNumber(words[0].text, 0, kMaxTick);
    if (!tick)
      return Fail(words[0].column, "expected a tick number from 0 to " + std::to_string(kMaxTick) + ", not '" +
                                       std::string(words[0].text) + "'");
    row.tick = *tick;
    if (words.size() < 2) return Fail(lineEndColumn_, "expected a voice name after the tick number");
    // Searches only the voices declared so far, so a voice line must stand above its rows.
    const auto voice = std::find_if(pattern_.voices.begin(), pattern_.voices.end(),
                                    [&](const PatternVoice& v) { return v.name == words[1].text; });
    if (voice != pattern_.voices.end()) {
      row.voice = static_cast<int>(voice - pattern_.voices.begin());
    } else if (!pattern_.kit.empty()) {
      // With a kit the name may be a pad, which can't be checked until BindKit has the kit. The
      // name and its column are kept for that lookup and its error.
      row.voice = -1;
      row.padName = std::string(words[1].text);
      row.padColumn = words[1].column;
    } else {
      return Fail(words[1].column, "unknown voice '" + std::string(words[1].text) +
                                       "': expected a voice declared above with 'voice NAME ...'");
    }
    const std::string voiceName(words[1].text);
    std::size_t next = 2;
    if (words.size() > 2 && words[2].text.find('=') == std::string_view::npos) {
      if (words[2].text == "x") {
        row.volume = kNominalVolume;
      } else {
        // Zero is refused because a row volume of 0 means that no volume was given.
        const auto volume = WholeNumber(words[2].text, 1, 255);
        if (!volume)
          return Fail(words[2].column, "expected a volume from 1 to 255, 'x' (128) or a setting NAME=VALUE, not '" +
                                           std::string(words[2].text) + "'");
        row.volume = static_cast<int>(*volume);
      }
      next = 3;
    }
    if (auto error = Settings(words, next, row.settings)) return error;
    if (row.volume == 0 && row.settings.empty())
      return Fail(lineEndColumn_, "expected a volume (1 to 255 or x) or a setting after the voice name");
    // Keyed by name and not by voice index, because unresolved pad rows all have -1 and two pads
    // at one tick would collide. When the key exists, emplace leaves the old entry alone, so
    // earlier->second is the line of the first row.
    const auto [earlier, isNew] = rowLines_.emplace(std::make_pair(row.tick, voiceName), line_);
    if (!isNew)
      return Fail(words[0].column, "voice '" + voiceName + "' already has a row at tick " + std::to_string(row.tick) +
                                       " (line " + std::to_string(earlier->second) + ")");
    pattern_.rows.push_back(std::move(row));
    return std::nullopt;
  }

  Parsed<Pattern> Finish() {
    // Rows may stand in any order in the file, but the sequencer walks them with one cursor and
    // needs rising ticks. The stable sort keeps rows of the same tick in file order.
    std::stable_sort(pattern_.rows.begin(), pattern_.rows.end(),
                     [](const PatternRow& a, const PatternRow& b) { return a.tick < b.tick; });
    const int64_t lastTick = pattern_.rows.empty() ? 0 : pattern_.rows.back().tick;
    if (!lengthSeen_) {
      // Rounds up to whole beats so that the last row lies inside the pass. With 4 ticks per beat,
      // a last row at tick 7 gives 7 / 4 + 1 = 2 beats or 8 ticks, and one at tick 8 gives 3 beats
      // or 12 ticks. No rows give one beat.
      const int64_t beats = lastTick / pattern_.ticksPerBeat + 1;
      pattern_.length = beats * pattern_.ticksPerBeat;
    } else if (!pattern_.rows.empty() && pattern_.length <= lastTick) {
      return FileError{path_, lengthLine_, lengthColumn_,
                       "the pass is " + std::to_string(pattern_.length) + " ticks long but a row stands at tick " +
                           std::to_string(lastTick) + " (line " + std::to_string(pattern_.rows.back().line) +
                           "): expected a length above every row's tick"};
    }
    // The limit holds for all passes together: 3 passes of 16 ticks count as 48.
    if (pattern_.length * pattern_.loops > kMaxTick + 1)
      return FileError{path_, 0, 0,
                       std::to_string(pattern_.loops) + " passes of " + std::to_string(pattern_.length) +
                           " ticks exceed the limit of " + std::to_string(kMaxTick + 1) + " ticks"};
    return std::move(pattern_);
  }

  std::string_view text_;
  const std::string& path_;
  Pattern pattern_;
  int line_ = 0;
  int lineEndColumn_ = 0;
  bool tempoSeen_ = false, ticksSeen_ = false, loopSeen_ = false, lengthSeen_ = false;
  int lengthLine_ = 0, lengthColumn_ = 0;
  std::map<std::pair<int64_t, std::string>, int> rowLines_;  // (tick, voice name) -> line of its row
};

}  // namespace

// Appends one voice for each pad and points the pad rows at them. On an error the pattern may
// already hold some or all of the pads. Call it once per pattern: in a second call with the same
// kit, the first pad would clash with its own voice from the first call.
std::optional<FileError> BindKit(Pattern& pattern, const Kit& kit, const std::string& path) {
  // Taken before pads are appended, so it marks where they begin: with 2 declared voices, pad 0
  // becomes voice 2.
  const std::size_t declared = pattern.voices.size();
  for (std::size_t p = 0; p < kit.pads.size(); ++p) {
    const KitPad& pad = kit.pads[p];
    // A name shared by a voice and a pad would be ambiguous, and Row would already have picked the
    // declared voice.
    for (std::size_t v = 0; v < declared; ++v)
      if (pattern.voices[v].name == pad.name)
        return FileError{path, pattern.kitLine, pattern.kitColumn,
                         "pad '" + pad.name + "' of kit '" + pattern.kit + "' has the name of the voice declared on line " +
                             std::to_string(pattern.voices[v].line) + ": expected another voice name"};
    PatternVoice voice;
    voice.name = pad.name;
    voice.line = pattern.kitLine;
    // A pad index of 0 or more marks voices that come from the kit; PatternText leaves them out.
    voice.pad = static_cast<int>(p);
    pattern.voices.push_back(std::move(voice));
  }
  // The rows are sorted by tick and not by line, so the lowest line number has to be sought among
  // all unresolved rows.
  const PatternRow* unknown = nullptr;  // the first such row in the file
  for (PatternRow& row : pattern.rows) {
    if (row.voice >= 0) continue;
    // Starts at the first pad. A voice declared below the row is not matched, which keeps the rule
    // that declarations come first.
    const auto found = std::find_if(pattern.voices.begin() + static_cast<std::ptrdiff_t>(declared), pattern.voices.end(),
                                    [&](const PatternVoice& v) { return v.name == row.padName; });
    if (found != pattern.voices.end()) {
      row.voice = static_cast<int>(found - pattern.voices.begin());
    } else if (unknown == nullptr || row.line < unknown->line) {
      unknown = &row;
    }
  }
  if (unknown != nullptr) {
    std::string pads;
    for (const KitPad& pad : kit.pads) pads += (pads.empty() ? "" : ", ") + pad.name;
    return FileError{path, unknown->line, unknown->padColumn,
                     "unknown voice '" + unknown->padName + "': expected a voice declared above or a pad of kit '" +
                         pattern.kit + "' (" + pads + ")"};
  }
  return std::nullopt;
}

Parsed<Pattern> ParsePattern(std::string_view text, const std::string& path) {
  return PatternParser(text, path).Parse();
}

}  // namespace tobrin::document
