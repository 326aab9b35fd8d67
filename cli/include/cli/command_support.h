// Steps that the commands share: reading settings from the command line,
// checking outputs before any work, and reporting what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/audio_output.h"
#include "cli/commands.h"
#include "cli/document_names.h"

namespace tobrin::cli {

// Parses command-line settings; throws ToolError (usage) naming the argument.
std::vector<Setting> CommandLineSettings(const std::vector<std::string>& arguments);

// Resolves settings that came from the command line or from `path`
// (`exitCode` tells which: usage or failure) and throws ToolError on error,
// also when one list sets a parameter twice.
std::vector<ResolvedSetting> ResolveOrThrow(const ParameterList& parameters,
                                            const std::vector<Setting>& settings, const std::string& path,
                                            int exitCode);

// The length limit in seconds: --max-seconds, or the default for the kind.
double MaxSeconds(const OutputOptions& output, bool isPattern);

// The length limit in samples.
int64_t MaxSamples(double maxSeconds);

// Checks the output options before any work is done: the sound target's
// type, format and folder, the picture's extension and folder. Throws
// ToolError.
AudioTarget CheckOutputs(const OutputOptions& output);

// Refuses outputs that are one of `inputs` (or each other), so that no
// input is overwritten. Throws ToolError (usage).
void RefuseOutputsThatAreInputs(const OutputOptions& output, const std::vector<std::string>& inputs);

// Reports on stdout (stderr when the sound went to stdout) what was written
// with its peak level, and on stderr clipping, a level over full scale and
// a cut by the length limit.
void ReportSound(const AudioTarget& target, int64_t samples, const ClipReport& report, bool cut, bool isPattern,
                 double maxSeconds);

}  // namespace tobrin::cli
