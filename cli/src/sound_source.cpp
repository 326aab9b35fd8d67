#include "cli/sound_source.h"

#include <filesystem>

#include "cli/command_support.h"
#include "cli/module_loading.h"
#include "cli/module_voice.h"
#include "cli/note_render.h"
#include "cli/option_numbers.h"
#include "cli/pattern_player.h"
#include "cli/preset_lookup.h"
#include "cli/printable_text.h"
#include "cli/text_file.h"
#include "cli/tool_error.h"

namespace tobrin_cli {
namespace {

bool IsPatternArgument(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front().find('=') == std::string::npos;
}

void PrepareHit(const SoundRequest& request, const std::string& command, PreparedSound& sound) {
  const std::vector<Setting> settings = CommandLineSettings(request.arguments);
  if (request.presetGiven && request.preset.empty())
    throw ToolError("--preset: expected a preset name or file, not an empty text", kExitUsage);
  if (!request.volume.empty())
    sound.volume = static_cast<int>(ParseWholeOption("--volume", request.volume, 1, 255));
  sound.module = LoadModule(request.modulePath);
  const ParameterList parameters = ModuleParameters(*sound.module);

  sound.hitValues = DefaultValues(parameters);
  std::string words = "tobrin " + command;
  if (!request.preset.empty()) {
    const LoadedPreset preset = LoadPreset(request.preset, "");
    sound.inputs.push_back(preset.path);
    ApplySettings(sound.hitValues, ResolveOrThrow(parameters, preset.preset.settings, InputName(preset.path), kExitFailure));
    words += " --preset " + request.preset;
  }
  ApplySettings(sound.hitValues, ResolveOrThrow(parameters, settings, "command line", kExitUsage));
  for (const Setting& s : settings) words += " " + s.Text();
  words += " --volume " + std::to_string(sound.volume);
  sound.title = words;
  sound.comment = words + "; values: " + DescribeValues(parameters, sound.hitValues);
}

void PreparePattern(const SoundRequest& request, const std::string& command, PreparedSound& sound) {
  sound.isPattern = true;
  sound.patternPath = request.arguments.front();
  if (request.arguments.size() > 1)
    throw ToolError("'" + Printable(request.arguments[1]) +
                        "': a pattern takes no settings on the command line (its voices and rows hold them)",
                    kExitUsage);
  if (request.presetGiven || !request.volume.empty())
    throw ToolError("--preset and --volume are for a hit; a pattern's voices and rows hold their own", kExitUsage);
  const std::string name = InputName(sound.patternPath);
  Parsed<Pattern> parsed = ParsePattern(ReadTextFile(sound.patternPath), name);
  if (!parsed.Ok()) throw ToolError(parsed.Error().Text(), kExitFailure);
  sound.pattern = std::make_unique<Pattern>(std::move(parsed.Value()));
  Pattern& pattern = *sound.pattern;
  if (pattern.rows.empty()) throw ToolError(name + ": the pattern has no rows", kExitFailure);
  sound.inputs.push_back(sound.patternPath);

  sound.module = LoadModule(request.modulePath);
  const ParameterList parameters = ModuleParameters(*sound.module);
  const std::string folder =
      sound.patternPath == kStandardInput ? "" : std::filesystem::path(sound.patternPath).parent_path().string();

  sound.kit = LoadPatternKit(pattern, name, folder, parameters);
  if (sound.kit) {
    sound.inputs.push_back(sound.kit->path);
    sound.inputs.insert(sound.inputs.end(), sound.kit->presetPaths.begin(), sound.kit->presetPaths.end());
  }

  sound.resolved.pattern = &pattern;
  for (const PatternVoice& voice : pattern.voices) {
    if (voice.pad >= 0) {
      sound.resolved.voiceValues.push_back(sound.kit->padValues[static_cast<std::size_t>(voice.pad)]);
      continue;
    }
    ParameterValues values = DefaultValues(parameters);
    if (!voice.preset.empty()) {
      LoadedPreset preset;
      try {
        if (voice.preset == kStandardInput) throw ToolError("a voice's preset cannot be read from standard input", kExitFailure);
        preset = LoadPreset(voice.preset, folder);
      } catch (const ToolError& error) {
        throw ToolError(name + ":" + std::to_string(voice.line) + ":" + std::to_string(voice.presetColumn) + ": voice '" +
                            voice.name + "': " + error.what(),
                        kExitFailure);
      }
      sound.inputs.push_back(preset.path);
      ApplySettings(values, ResolveOrThrow(parameters, preset.preset.settings, preset.path, kExitFailure));
    }
    ApplySettings(values, ResolveOrThrow(parameters, voice.settings, name, kExitFailure));
    sound.resolved.voiceValues.push_back(std::move(values));
  }
  for (const PatternRow& row : pattern.rows)
    sound.resolved.rowSettings.push_back(ResolveOrThrow(parameters, row.settings, name, kExitFailure));

  sound.title = "tobrin " + command + " " + sound.patternPath;
  sound.comment = sound.title + "; voices:";
  for (std::size_t v = 0; v < pattern.voices.size(); ++v)
    sound.comment += " " + pattern.voices[v].name + " (" + DescribeValues(parameters, sound.resolved.voiceValues[v]) + ")";
}

}  // namespace

PreparedSound PrepareSound(const SoundRequest& request, const std::string& command) {
  PreparedSound sound;
  if (IsPatternArgument(request.arguments))
    PreparePattern(request, command, sound);
  else
    PrepareHit(request, command, sound);
  if (!request.modulePath.empty()) sound.inputs.push_back(request.modulePath);
  return sound;
}

StreamedSound StreamSound(const PreparedSound& sound, const SequenceLength& length, SampleSink& sink,
                          const SequencerProgress& progress) {
  if (sound.isPattern)
    return StreamPatternOnModule(*sound.module, sound.resolved, length, sink, progress,
                                 sound.kit ? &sound.kit->kit : nullptr);
  return StreamNote(*sound.module, sound.hitValues, sound.volume, length.maxSamples, sink, progress);
}

}  // namespace tobrin_cli
