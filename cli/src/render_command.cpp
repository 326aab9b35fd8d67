// `tobrin render`: one note with the table's defaults, a preset and settings.
#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/module_loading.h"
#include "cli/note_render.h"
#include "cli/preset_lookup.h"
#include "cli/tool_error.h"
#include "cli/module_voice.h"

namespace tobrin_cli {

int RunRender(const RenderOptions& options) {
  const std::vector<Setting> settings = CommandLineSettings(options.settings);
  const AudioTarget target = CheckOutputs(options.output);
  auto module = LoadModule(options.modulePath);
  const ParameterList parameters = ModuleParameters(*module);

  ParameterValues values = DefaultValues(parameters);
  std::string comment = "tobrin render";
  if (!options.preset.empty()) {
    const LoadedPreset preset = LoadPreset(options.preset, "");
    ApplySettings(values, ResolveOrThrow(parameters, preset.preset.settings, preset.path, kExitFailure));
    comment += " --preset " + options.preset;
  }
  ApplySettings(values, ResolveOrThrow(parameters, settings, "command line", kExitUsage));
  for (const Setting& s : settings) comment += " " + s.Text();
  comment += " --volume " + std::to_string(options.volume);
  const std::string title = comment;
  comment += "; values: " + DescribeValues(parameters, values);

  const RenderedSound sound = RenderNote(*module, values, options.volume, MaxSamples(options.output));
  WriteResults(options.output, target, sound, comment, title);
  return 0;
}

}  // namespace tobrin_cli
