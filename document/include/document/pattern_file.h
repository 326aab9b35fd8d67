// Pattern files: a beat written by hand.
//
//   tobrin-pattern 1
//   tempo 120            # beats per minute, up to three decimals
//   ticks-per-beat 4     # optional, default 4
//   loop 2               # optional: play the rows this many times, default 1
//   length 16            # optional: ticks in one pass, default the whole
//                        # beats that hold the last row
//   voice kick deep-kick           # voice NAME [PRESET] [SETTING ...]
//   voice hat  noise-hat Amp1=160
//   kit classic-electronic         # optional: kit NAME|FILE; its pads
//                                  # are voices too
//
//   # TICK VOICE [VOLUME] [SETTING ...]; VOLUME is 1..255 or x (128) and
//   # triggers a note; settings alone change a voice without a note.
//   0  kick x
//   2  hat  70
//   4  kick x   F1=300
//
// `#` starts a comment. The first line that is not blank or a comment is
// exactly "tobrin-pattern 1". `tempo` is required; each header line may
// appear once, anywhere; a voice must be declared before a row uses it, and
// the kit named before a row uses its pads. A voice has at most one row per
// tick. A pattern that names a kit is ready to play once BindKit has
// turned its pads into voices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/file_error.h"
#include "document/setting.h"

namespace tobrin::document {

inline constexpr int kPatternVersion = 1;
// Limits that keep every derived number small and every count bounded.
inline constexpr int64_t kMinTempoThousandths = 1000;    // 1 BPM
inline constexpr int64_t kMaxTempoThousandths = 999999;  // 999.999 BPM
inline constexpr int kMaxTicksPerBeat = 192;
inline constexpr int kMaxLoops = 1000;
inline constexpr int64_t kMaxTick = 9999999;  // last tick a row or a pass may reach
inline constexpr int kMaxVoices = 64;
inline constexpr int kDefaultTicksPerBeat = 4;
inline constexpr int kNominalVolume = 128;  // the volume of "x"

struct PatternVoice {
  std::string name;
  std::string preset;  // empty: none; a name or a file path as written
  int line = 0;
  int presetColumn = 0;
  std::vector<Setting> settings;
  int pad = -1;  // the kit pad this voice plays (BindKit); -1: a declared voice
};

struct PatternRow {
  int64_t tick = 0;  // within one pass
  int voice = 0;     // index into Pattern::voices; -1: a kit pad BindKit has yet to find
  int volume = 0;    // 1..255; 0: no note
  std::vector<Setting> settings;
  int line = 0;
  std::string padName;  // the name a row with voice -1 gives
  int padColumn = 0;
};

struct Pattern {
  int64_t tempoThousandths = 0;  // beats per minute × 1000
  int ticksPerBeat = kDefaultTicksPerBeat;
  int loops = 1;
  int64_t length = 0;  // ticks in one pass, greater than every row's tick
  std::vector<PatternVoice> voices;
  std::vector<PatternRow> rows;  // ordered by tick; rows of one tick in file order
  std::string kit;               // empty: none; a name or a file path as written
  int kitLine = 0;
  int kitColumn = 0;
};

// Parses the text of a pattern file; `path` is used in error messages only.
Parsed<Pattern> ParsePattern(std::string_view text, const std::string& path);

struct Kit;

// Adds one voice per pad of `kit` after the declared voices (PatternVoice::pad
// names the pad; presets and settings stay the kit's) and points the rows
// that name pads at them. A pad named like a declared voice, and a row whose
// name is neither, are errors at their place in `path`.
std::optional<FileError> BindKit(Pattern& pattern, const Kit& kit, const std::string& path);

}  // namespace tobrin::document
