/*
 * Turns a command-line request into a PreparedSound and later streams it into a SampleSink.
 * PrepareSound follows one of two paths, hit or pattern; each loads the module, resolves values
 * against that module's parameters and collects the input paths, a title and a comment.
 * StreamSound takes the same fork by isPattern, so it needs an object that PrepareSound has
 * filled. Bad requests and documents that do not resolve end in a ToolError.
 */
#include "cli/sound_source.h"

#include <filesystem>

#include "cli/command_support.h"
#include "cli/module_loading.h"
#include "cli/module_voice.h"
#include "cli/note_render.h"
#include "cli/option_numbers.h"
#include "cli/pattern_player.h"
#include "cli/printable_text.h"
#include "cli/text_file.h"
#include "cli/tool_documents.h"
#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

// The first argument decides: without an '=' it is a pattern's path, while a setting, or no
// argument at all, means a hit.
bool IsPatternArgument(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front().find('=') == std::string::npos;
}

// A document error as the tool reports it: with its place when it has one.
[[noreturn]] void ThrowResolution(const FileError& error) {
  throw ToolError(error.Text(), kExitFailure);
}

// Settings, preset and volume are checked before the module is loaded, so a mistyped option is
// reported without that work.
void PrepareHit(const SoundRequest& request, const std::string& command, PreparedSound& sound) {
  const std::vector<Setting> settings = CommandLineSettings(request.arguments);
  // presetGiven tells an option given with empty text, which is an error, from one left out, which
  // goes on with no preset.
  if (request.presetGiven && request.preset.empty())
    throw ToolError("--preset: expected a preset name or file, not an empty text", kExitUsage);
  if (!request.volume.empty())
    sound.volume = static_cast<int>(ParseWholeOption("--volume", request.volume, 1, 255));
  sound.module = LoadModule(request.modulePath);
  const ParameterList parameters = ModuleParameters(*sound.module);

  // Settings from the command line are resolved apart from the preset, so a mistake in them ends
  // with the usage status, while a failure in ResolveHit ends with the failure status.
  const std::vector<ResolvedSetting> resolved = ResolveOrThrow(parameters, settings, "command line", kExitUsage);
  Parsed<ResolvedHit> hit = ResolveHit(parameters, ToolDocuments(), request.preset, "", resolved, ToolResolution());
  if (!hit.Ok()) ThrowResolution(hit.Error());
  sound.hitValues = std::move(hit.Value().values);
  for (const std::string& input : hit.Value().inputs) sound.inputs.push_back(input);

  std::string words = "tobrin " + command;
  if (!request.preset.empty()) words += " --preset " + request.preset;
  for (const Setting& s : settings) words += " " + s.Text();
  // The volume is written even when it was not given, so the title states the one in use.
  words += " --volume " + std::to_string(sound.volume);
  sound.title = words;
  sound.comment = words + "; values: " + DescribeValues(parameters, sound.hitValues);
}

// Refuses options that belong to a hit before it reads any text, then resolves the document
// against the module's parameters.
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
  const std::string text = ReadTextFile(sound.patternPath);
  sound.inputs.push_back(sound.patternPath);

  sound.module = LoadModule(request.modulePath);
  const ParameterList parameters = ModuleParameters(*sound.module);
  // The folder of 'songs/beat' is 'songs'; it is empty for standard input and for a bare file
  // name.
  const std::string folder =
      sound.patternPath == kStandardInput ? "" : std::filesystem::path(sound.patternPath).parent_path().string();

  Parsed<ResolvedPatternDocument> document =
      ResolvePattern(parameters, ToolDocuments(), text, name, folder, ToolResolution());
  if (!document.Ok()) ThrowResolution(document.Error());
  sound.document = std::move(document.Value());
  // Bound only after the move, so that it refers to the document that sound now holds.
  const Pattern& pattern = *sound.document.pattern;
  if (pattern.rows.empty()) throw ToolError(name + ": the pattern has no rows", kExitFailure);
  for (const std::string& input : sound.document.inputs) sound.inputs.push_back(input);

  sound.title = "tobrin " + command + " " + sound.patternPath;
  sound.comment = sound.title + "; voices:";
  // voiceValues runs parallel to the pattern's voices, so one index must serve both.
  for (std::size_t v = 0; v < pattern.voices.size(); ++v)
    sound.comment +=
        " " + pattern.voices[v].name + " (" + DescribeValues(parameters, sound.document.voices.voiceValues[v]) + ")";
}

}  // namespace

PreparedSound PrepareSound(const SoundRequest& request, const std::string& command) {
  PreparedSound sound;
  if (IsPatternArgument(request.arguments))
    PreparePattern(request, command, sound);
  else
    PrepareHit(request, command, sound);
  // RunRender checks its outputs against this list, so a file that is read but not added here
  // could be overwritten by the render.
  if (!request.modulePath.empty()) sound.inputs.push_back(request.modulePath);
  return sound;
}

// A hit uses only maxSamples from length; the pattern player gets the whole of it. The kit is
// optional and goes in as a null pointer when the document has none.
StreamedSound StreamSound(const PreparedSound& sound, const SequenceLength& length, SampleSink& sink,
                          const SequencerProgress& progress) {
  if (sound.isPattern)
    return StreamPatternOnModule(*sound.module, sound.document.voices, length, sink, progress,
                                 sound.document.kit ? &sound.document.kit->kit : nullptr);
  return StreamNote(*sound.module, sound.hitValues, sound.volume, length.maxSamples, sink, progress);
}

}  // namespace tobrin::cli
