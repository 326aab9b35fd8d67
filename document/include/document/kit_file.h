// Kit files: a whole drum kit, one pad per line, each pad a machine voice
// played by a MIDI note.
//
//   tobrin-kit 1
//   # pad NAME NOTE [PRESET] [SETTING ...] [level DB] [pan P] [choke GROUP]
//   pad kick        C1   punchy-kick
//   pad snare       D1   noise-snare  level -2
//   pad closed-hat  Gb1  noise-hat    choke hats
//   pad open-hat    Bb1  noise-hat    AmpLen1:1=40  choke hats  pan 0.3
//
// `#` starts a comment. The first line that is not blank or a comment is
// exactly "tobrin-kit 1". A NOTE is a MIDI note number (0..127) or a name
// from C-2 (0) to G8 (127) with C3 = 60; since '#' starts a comment, sharps
// are written as flats (F#1 is Gb1). The word after the note is the preset
// (a name or a path as written) unless it is a setting or an option
// keyword. Settings and options follow in any order, each option at most
// once: `level` in dB (-60..12, up to two decimals, default 0), `pan` from
// -1 (left) to 1 (right) (up to two decimals, default 0), `choke GROUP`: a
// note on this pad silences the other pads of the group. Names and notes
// are unique within a kit, at most kMaxPadNameBytes long; at most kMaxPads
// pads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/file_error.h"
#include "document/setting.h"

namespace tobrin::document {

inline constexpr int kKitVersion = 1;
inline constexpr int kMaxPads = 16;
inline constexpr std::size_t kMaxPadNameBytes = 64;  // a pad name is part of its sample files' names
inline constexpr int kMinLevelHundredths = -6000;  // -60 dB
inline constexpr int kMaxLevelHundredths = 1200;   // +12 dB

struct KitPad {
  std::string name;
  int note = 0;              // MIDI note 0..127
  std::string preset;        // empty: none; a name or a file path as written
  int presetColumn = 0;
  std::vector<Setting> settings;
  int levelHundredths = 0;   // dB × 100
  int panHundredths = 0;     // -100 (left) .. 100 (right)
  int chokeGroup = -1;       // index into Kit::chokeGroups; -1: none
  int line = 0;

  // The pad's gain as a factor: 10^(level / 20).
  double Gain() const;
};

struct Kit {
  std::vector<KitPad> pads;              // in file order
  std::vector<std::string> chokeGroups;  // in order of first use
};

// Checks that a preset reference can be used; returns nothing when it can,
// else the reason ("no shipped preset 'x'", a read or parse error). Called
// once per pad that names a preset, from the parser.
using KitPresetCheck = std::function<std::optional<std::string>(const std::string& reference)>;

// Parses the text of a kit file; `path` is used in error messages only. A
// preset that `checkPreset` refuses is an error at its place.
Parsed<Kit> ParseKit(std::string_view text, const std::string& path, const KitPresetCheck& checkPreset = {});

// The MIDI note `text` names ("36", "C1", "Gb1", "C-2"), or nothing.
std::optional<int> ParseNote(std::string_view text);

// The name of MIDI note `note` (0..127): "C1", "Gb1".
std::string NoteName(int note);

}  // namespace tobrin::document
