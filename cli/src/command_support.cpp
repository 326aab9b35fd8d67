/*
 * Turns command-line text into checked values, vets output paths, and prints the summary of a
 * finished sound. Settings go through two stages: CommandLineSettings parses each argument, and
 * ResolveOrThrow matches the parsed settings with a module's parameters. What fails a check here
 * leaves as a ToolError with an exit code, so a normal return means the values passed. Nothing is
 * kept between calls.
 */
#include "cli/command_support.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cli/option_numbers.h"
#include "cli/printable_text.h"
#include "cli/tool_documents.h"
#include "cli/tool_error.h"
#include "document/tick_clock.h"

namespace tobrin::cli {
namespace {

const char kCommandLine[] = "command line";

// The cast to unsigned char matters because tolower is undefined for negative values other than
// EOF, and a plain char above 0x7f may be negative.
std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<Setting> CommandLineSettings(const std::vector<std::string>& arguments) {
  std::vector<Setting> settings;
  for (const std::string& argument : arguments) {
    // Spaces around '=' as in presets and patterns ("F1 = 100" in quotes).
    Parsed<Setting> setting = ParseSetting(argument, kCommandLine, 0, 1, SettingSpacing::AroundEquals);
    if (!setting.Ok())
      throw ToolError("setting '" + Printable(argument) + "' (at character " + std::to_string(setting.Error().column) +
                          "): " + setting.Error().message,
                      kExitUsage);
    settings.push_back(std::move(setting.Value()));
  }
  return settings;
}

// Each pass either appends one entry or throws, so resolved[j] always belongs to settings[j]; the
// duplicate check relies on that to quote the earlier setting. The caller picks exitCode because
// the same check serves settings from different places.
std::vector<ResolvedSetting> ResolveOrThrow(const ParameterList& parameters,
                                            const std::vector<Setting>& settings, const std::string& path,
                                            int exitCode) {
  std::vector<ResolvedSetting> resolved;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const Setting& setting = settings[i];
    Parsed<ResolvedSetting> one = ResolveSetting(parameters, setting, path, ToolResolution().hints);
    if (!one.Ok()) {
      if (setting.line == 0)
        throw ToolError("setting '" + setting.Text() + "': " + one.Error().message, exitCode);
      throw ToolError(one.Error().Text(), exitCode);
    }
    // A parameter is set once per list, as in presets.
    for (std::size_t j = 0; j < resolved.size(); ++j) {
      // Compares resolved indexes, not names, so two ways of writing one parameter still collide.
      // With indexes 3, 7, 3 the third setting matches resolved[0] and the message quotes
      // settings[0].
      if (resolved[j].index != one.Value().index) continue;
      const Setting& first = settings[j];
      if (setting.line == 0)
        throw ToolError("setting '" + setting.Text() + "': " + first.Label() + " is already set by '" + first.Text() + "'",
                        exitCode);
      throw ToolError(FileError{path, setting.line, setting.column,
                                "'" + setting.Label() + "' is already set at column " + std::to_string(first.column) +
                                    " ('" + first.Text() + "')"}
                          .Text(),
                      exitCode);
    }
    resolved.push_back(one.Value());
  }
  return resolved;
}

// An empty option means no limit was given: a pattern then gets 300 seconds and anything else 30.
// A given value replaces either default.
double MaxSeconds(const OutputOptions& output, bool isPattern) {
  if (output.maxSeconds.empty()) return isPattern ? 300.0 : 30.0;
  return ParseSecondsOption("--max-seconds", output.maxSeconds, 3600.0);
}

// Rounds up, so a limit worth 10.2 samples allows 11 and the sound is not cut short of the time
// asked for.
int64_t MaxSamples(double maxSeconds) {
  return static_cast<int64_t>(std::ceil(maxSeconds * static_cast<double>(kSampleRate)));
}

AudioTarget CheckOutputs(const OutputOptions& output) {
  AudioTarget target = ChooseAudioTarget(output.path, output.type, output.format);
  if (!output.plotPath.empty()) {
    // The extension includes its dot and is compared in lower case, so "Take.PNG" passes. A file
    // named just ".png" has no extension and is refused.
    if (LowerCase(std::filesystem::path(output.plotPath).extension().string()) != ".png")
      throw ToolError("--plot '" + Printable(output.plotPath) + "': expected a name ending in .png", kExitUsage);
    CheckOutputFolder(output.plotPath);
  }
  return target;
}

// Compares the files behind the paths, not their spelling, so a link or a relative path to an
// input is caught too. Standard streams are left out on both sides.
void RefuseOutputsThatAreInputs(const OutputOptions& output, const std::vector<std::string>& inputs) {
  auto same = [](const std::string& a, const std::string& b) {
    std::error_code error;
    // The error is dropped on purpose: for an output that does not exist yet the result is false,
    // which is the right answer here, and nothing is thrown.
    return std::filesystem::equivalent(a, b, error);
  };
  std::vector<std::string> outputs;
  if (output.path != kStandardStream) outputs.push_back(output.path);
  if (!output.plotPath.empty()) outputs.push_back(output.plotPath);
  // The plain string comparison comes first because equivalent() cannot match two files that are
  // yet to be created.
  if (outputs.size() == 2 && (outputs[0] == outputs[1] || same(outputs[0], outputs[1])))
    throw ToolError("the sound and its picture would both go to '" + Printable(outputs[0]) + "'", kExitUsage);
  for (const std::string& out : outputs)
    for (const std::string& in : inputs)
      if (in != "-" && same(out, in))
        throw ToolError("refusing to write '" + Printable(out) + "': it is one of the inputs ('" + Printable(in) + "')",
                        kExitUsage);
}

void ReportSound(const AudioTarget& target, int64_t samples, const ClipReport& report, bool cut, bool isPattern,
                 double maxSeconds) {
  const double seconds = static_cast<double>(samples) / static_cast<double>(kSampleRate);
  // The peak is on a 16-bit scale with 32768 as full scale: 16384 gives about -6.0 dB and 65536
  // about +6.0 dB. Silence is set to minus infinity without taking a logarithm of zero.
  const double peakDb = report.peak > 0 ? 20.0 * std::log10(report.peak / 32768.0) : -INFINITY;
  // When the sound itself goes to standard output, the summary must go to stderr or its text would
  // end up inside the audio data.
  std::FILE* out = target.ToStandardOutput() ? stderr : stdout;
  std::fprintf(out, "%swrote %s: %.3f s (%lld samples), %s, peak %.0f (%.1f dBFS)\n",
               target.ToStandardOutput() ? "tobrin: " : "", Printable(target.Name()).c_str(), seconds,
               static_cast<long long>(samples), FormatName(target.format).c_str(), report.peak, peakDb);
  if (cut)
    std::fprintf(stderr, "tobrin: note: %s at the --max-seconds limit of %g s and is cut there\n",
                 isPattern ? "the pattern was still running" : "the sound was still playing", maxSeconds);
  if (report.clipped > 0) {
    const char* hint = target.container == Container::Flac ? "lower the volume (FLAC holds PCM only; WAV with --format float keeps every level)"
                                                            : "use --format float or lower the volume";
    std::fprintf(stderr, "tobrin: warning: %lld of %lld samples clipped in %s (peak %.0f is %.1f dB over full scale); %s\n",
                 static_cast<long long>(report.clipped), static_cast<long long>(samples),
                 FormatName(target.format).c_str(), report.peak, peakDb, hint);
  } else if (report.peak > 32768.0) {
    std::fprintf(stderr,
                 "tobrin: warning: the peak is %.1f dB over full scale; the float file keeps it, but players and PCM "
                 "conversions will clip: lower the volume\n",
                 peakDb);
  }
}

}  // namespace tobrin::cli
