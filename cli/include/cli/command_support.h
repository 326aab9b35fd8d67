// Steps that the render and play commands share: reading settings from the
// command line, checking outputs first, and writing the results.
#pragma once

#include <string>
#include <vector>

#include "cli/audio_output.h"
#include "cli/commands.h"
#include "cli/note_render.h"
#include "cli/document_names.h"

namespace tobrin_cli {

// Parses command-line settings; throws ToolError (usage) naming the argument.
std::vector<Setting> CommandLineSettings(const std::vector<std::string>& arguments);

// Resolves settings that came from the command line or from `path`
// (`exitCode` tells which: usage or failure) and throws ToolError on error.
std::vector<ResolvedSetting> ResolveOrThrow(const ParameterList& parameters,
                                            const std::vector<Setting>& settings, const std::string& path,
                                            int exitCode);

// Checks the output options before any work is done: the sound file's
// format and folder, the picture's extension and folder, the length limit.
AudioTarget CheckOutputs(const OutputOptions& output);

// The length limit in samples.
int64_t MaxSamples(const OutputOptions& output);

// Writes the sound (and the picture when asked for) and reports on stdout
// what was written, and on stderr clipping and a cut by the length limit.
void WriteResults(const OutputOptions& output, const AudioTarget& target, const RenderedSound& sound,
                  const std::string& comment, const std::string& title);

}  // namespace tobrin_cli
