// What the render and play commands make: one hit (the table's defaults, a
// preset, settings, a volume) or a pattern file. A pattern is told apart by
// its file: the first argument is a setting when it holds '=', a pattern
// file otherwise.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/document_names.h"
#include "document/sound_resolution.h"
#include "document/pattern_sequencer.h"
#include "machine_host/machine_host.h"

namespace tobrin::cli {

struct SoundRequest {
  std::string modulePath;              // empty: the module built beside the tool
  std::vector<std::string> arguments;  // PATTERN, or SETTING ...
  std::string preset;                  // a hit's preset
  bool presetGiven = false;            // --preset was given (even as '')
  std::string volume;                  // a hit's volume as typed; empty: 128
};

struct PreparedSound {
  std::shared_ptr<tobrin::machine_host::Module> module;
  bool isPattern = false;
  std::string patternPath;  // as given ("-": standard input)
  ResolvedPatternDocument document;  // a pattern with its kit and its voices' values
  ParameterValues hitValues;
  int volume = kNominalVolume;
  std::vector<std::string> inputs;  // files read, for the check that no output overwrites one
  std::string title;                // a line naming the sound: the command's words
  std::string comment;              // what the file records: title and every value
};

// Reads and resolves everything the request names. Throws ToolError: usage
// for the command line's own mistakes, failure for files and the module.
PreparedSound PrepareSound(const SoundRequest& request, const std::string& command);

// Streams the sound into `sink` (hits end with the note; patterns as
// StreamPattern).
StreamedSound StreamSound(const PreparedSound& sound, const SequenceLength& length, SampleSink& sink,
                          const SequencerProgress& progress = {});

}  // namespace tobrin::cli
