#include "cli/command_support.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cli/sound_plot.h"
#include "document/tick_clock.h"
#include "cli/tool_error.h"

namespace tobrin_cli {
namespace {

const char kCommandLine[] = "command line";

// The tool's words in the resolver's messages.
const ResolverHints kResolverHints{"tobrin info lists them", "--volume or a row's volume"};

std::string FormatName(SampleFormat format) {
  switch (format) {
    case SampleFormat::Float: return "32-bit float";
    case SampleFormat::Pcm16: return "16-bit PCM";
    case SampleFormat::Pcm24: return "24-bit PCM";
  }
  return "?";
}

}  // namespace

std::vector<Setting> CommandLineSettings(const std::vector<std::string>& arguments) {
  std::vector<Setting> settings;
  for (const std::string& argument : arguments) {
    Parsed<Setting> setting = ParseSetting(argument, kCommandLine, 0, 1, SettingSpacing::None);
    if (!setting.Ok())
      throw ToolError("setting '" + argument + "' (at character " + std::to_string(setting.Error().column) +
                          "): " + setting.Error().message,
                      kExitUsage);
    settings.push_back(std::move(setting.Value()));
  }
  return settings;
}

std::vector<ResolvedSetting> ResolveOrThrow(const ParameterList& parameters,
                                            const std::vector<Setting>& settings, const std::string& path,
                                            int exitCode) {
  std::vector<ResolvedSetting> resolved;
  for (const Setting& setting : settings) {
    Parsed<ResolvedSetting> one = ResolveSetting(parameters, setting, path, kResolverHints);
    if (!one.Ok()) {
      if (setting.line == 0)
        throw ToolError("setting '" + setting.Text() + "': " + one.Error().message, exitCode);
      throw ToolError(one.Error().Text(), exitCode);
    }
    resolved.push_back(one.Value());
  }
  return resolved;
}

AudioTarget CheckOutputs(const OutputOptions& output) {
  if (!(output.maxSeconds > 0) || output.maxSeconds > 3600)
    throw ToolError("--max-seconds must lie above 0 and at most 3600", kExitUsage);
  AudioTarget target = ChooseAudioTarget(output.path, output.format);
  if (!output.plotPath.empty()) {
    if (std::filesystem::path(output.plotPath).extension() != ".png")
      throw ToolError("--plot '" + output.plotPath + "': expected a name ending in .png", kExitUsage);
    CheckOutputFolder(output.plotPath);
  }
  return target;
}

int64_t MaxSamples(const OutputOptions& output) {
  return static_cast<int64_t>(std::ceil(output.maxSeconds * static_cast<double>(kSampleRate)));
}

void WriteResults(const OutputOptions& output, const AudioTarget& target, const RenderedSound& sound,
                  const std::string& comment, const std::string& title) {
  const ClipReport report = WriteAudio(target, sound.samples, "tobrin " TOBRIN_VERSION, comment);
  const double seconds = static_cast<double>(sound.samples.size()) / static_cast<double>(kSampleRate);
  const double peakDb = report.peak > 0 ? 20.0 * std::log10(report.peak / 32768.0) : -INFINITY;
  std::printf("wrote %s: %.3f s (%zu samples), %s, peak %.0f (%.1f dB full scale)\n", target.path.c_str(), seconds,
              sound.samples.size(), FormatName(target.format).c_str(), report.peak, peakDb);
  if (sound.cut)
    std::fprintf(stderr, "tobrin: note: the sound was still playing at the --max-seconds limit of %g s and is cut there\n",
                 output.maxSeconds);
  if (report.clipped > 0)
    std::fprintf(stderr,
                 "tobrin: warning: %lld of %zu samples clipped in %s (peak %.0f is %.1f dB over full scale); "
                 "use --format float or lower the volume\n",
                 static_cast<long long>(report.clipped), sound.samples.size(), FormatName(target.format).c_str(),
                 report.peak, peakDb);
  if (!output.plotPath.empty()) {
    WritePlot(output.plotPath, sound.samples, title);
    std::printf("wrote %s: waveform and spectrogram, %dx%d\n", output.plotPath.c_str(), kPlotWidth, kPlotHeight);
  }
}

}  // namespace tobrin_cli
