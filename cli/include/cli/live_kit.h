// The kits `tobrin live` plays, read off the audio thread: a kit file, every
// kit of a folder (chosen by program change), or one sound on every note.
// This is the one place that calls the instrument library's kit loader;
// the audio side sees only LiveKit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/kit_data.h"

namespace tobrin::cli {

// A kit as the audio thread plays it: the kit instrument's data, the MIDI
// channel of each pad (0: any, 1..16) and, for a single sound, the note
// every note-on is played as.
struct LiveKit {
  tobrin::instrument::KitData data;
  std::array<uint8_t, tobrin::instrument::kKitPads> padChannel{};
  uint8_t kitChannel = 0;    // the kit's own channel: program changes listen on it
  int16_t everyNoteAs = -1;  // a single sound on every note: the pad's note; -1 otherwise

  bool operator==(const LiveKit& other) const;
};

// Where the kits come from, as the command line gives them.
struct LiveKitSource {
  enum class Kind { kKitFile, kKitFolder, kSound };
  Kind kind = Kind::kKitFile;
  std::string path;                   // kKitFile: the file; kKitFolder: the folder
  std::string preset;                 // kSound: a shipped name or a .preset file; empty: the defaults
  std::vector<std::string> settings;  // kSound: NAME=VALUE ...
  int note = -1;                      // kSound: the only note it plays on; -1: every note
  std::string presetFolder;           // the shipped presets
};

// One kit of a load, or why it does not play.
struct LiveKitLoad {
  std::string path;  // the kit file (for a sound: its preset's, or "the command line")
  std::optional<LiveKit> kit;
  std::string error;  // "path:line:column: reason" when there is no kit
};

// Reads every kit `source` stands for, in program order (a folder's *.kit
// files in file-name order). Reads files; never on the audio thread.
std::vector<LiveKitLoad> LoadLiveKits(const LiveKitSource& source);

// The kits' names for messages: the file name without its folder.
std::string LiveKitName(const std::string& path);

}  // namespace tobrin::cli
