// `tobrin play`: a pattern file rendered to one mixed sound.
#include <filesystem>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/kit_lookup.h"
#include "cli/module_loading.h"
#include "cli/pattern_player.h"
#include "cli/preset_lookup.h"
#include "cli/text_file.h"
#include "cli/tool_error.h"
#include "cli/module_voice.h"

namespace tobrin_cli {

int RunPlay(const PlayOptions& options) {
  const AudioTarget target = CheckOutputs(options.output);
  Parsed<Pattern> parsed = ParsePattern(ReadTextFile(options.patternPath), options.patternPath);
  if (!parsed.Ok()) throw ToolError(parsed.Error().Text(), kExitFailure);
  Pattern& pattern = parsed.Value();
  if (pattern.rows.empty()) throw ToolError(options.patternPath + ": the pattern has no rows", kExitFailure);

  auto module = LoadModule(options.modulePath);
  const ParameterList parameters = ModuleParameters(*module);
  const std::string folder = std::filesystem::path(options.patternPath).parent_path().string();
  const std::optional<LoadedKit> kit = LoadPatternKit(pattern, options.patternPath, folder, parameters);

  ResolvedPattern resolved;
  resolved.pattern = &pattern;
  for (const PatternVoice& voice : pattern.voices) {
    if (voice.pad >= 0) {
      resolved.voiceValues.push_back(kit->padValues[static_cast<std::size_t>(voice.pad)]);
      continue;
    }
    ParameterValues values = DefaultValues(parameters);
    if (!voice.preset.empty()) {
      LoadedPreset preset;
      try {
        preset = LoadPreset(voice.preset, folder);
      } catch (const ToolError& error) {
        throw ToolError(options.patternPath + ":" + std::to_string(voice.line) + ":" +
                            std::to_string(voice.presetColumn) + ": voice '" + voice.name + "': " + error.what(),
                        kExitFailure);
      }
      ApplySettings(values, ResolveOrThrow(parameters, preset.preset.settings, preset.path, kExitFailure));
    }
    ApplySettings(values, ResolveOrThrow(parameters, voice.settings, options.patternPath, kExitFailure));
    resolved.voiceValues.push_back(std::move(values));
  }
  for (const PatternRow& row : pattern.rows)
    resolved.rowSettings.push_back(ResolveOrThrow(parameters, row.settings, options.patternPath, kExitFailure));

  const RenderedSound sound = PlayPattern(*module, resolved, MaxSamples(options.output), kit ? &kit->kit : nullptr);
  const std::string title = "tobrin play " + options.patternPath;
  std::string comment = title + "; voices:";
  for (std::size_t v = 0; v < pattern.voices.size(); ++v)
    comment += " " + pattern.voices[v].name + " (" + DescribeValues(parameters, resolved.voiceValues[v]) + ")";
  WriteResults(options.output, target, sound, comment, title);
  return 0;
}

}  // namespace tobrin_cli
