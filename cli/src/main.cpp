// tobrin: renders the percussion machine's notes and patterns to sound
// files and pictures, driving the module exactly as a tracker host does.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "cli/pack_command.h"
#include "cli/preset_lookup.h"
#include "cli/tool_error.h"

namespace {

using tobrin_cli::kExitFailure;
using tobrin_cli::kExitUsage;

void AddModuleOption(CLI::App* command, std::string& path) {
  command->add_option("--module", path, "the module file to load (default: the one built beside this tool)");
}

void AddOutputOptions(CLI::App* command, tobrin_cli::OutputOptions& output, double maxSeconds) {
  output.maxSeconds = maxSeconds;
  command->add_option("-o,--output", output.path, "the sound file to write, .wav or .flac")->capture_default_str();
  command->add_option("--format", output.format,
                      "sample format: float (WAV only; the module's samples exactly, scaled by 2^-15 so that full scale is 1.0), pcm16 or "
                      "pcm24 (default: float for WAV, pcm24 for FLAC)")
      ->check(CLI::IsMember({"float", "pcm16", "pcm24"}));
  command->add_option("--plot", output.plotPath, "also draw the waveform and spectrogram into this PNG (1200x600)");
  command->add_option("--max-seconds", output.maxSeconds, "stop and cut the sound after this many seconds")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 3600.0));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tobrin: render the Tobrin percussion machine's notes and patterns to sound files and pictures.",
               "tobrin"};
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 done, 1 failure (input files, module, writing), 2 usage error (options, settings on the command line).\n"
      "Examples:\n"
      "  tobrin info\n"
      "  tobrin render -o kick.wav --plot kick.png\n"
      "  tobrin play examples/four-on-the-floor.pattern -o beat.wav");

  tobrin_cli::InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info", "show the module's description and parameter table");
  AddModuleOption(infoCommand, info.modulePath);
  infoCommand->add_flag("--json", info.json, "print JSON for scripts instead of a table");
  infoCommand->footer("Example:\n  tobrin info --json > parameters.json");

  tobrin_cli::RenderOptions render;
  render.output.path = "tobrin.wav";
  CLI::App* renderCommand = app.add_subcommand(
      "render",
      "render one note: the parameter table's defaults, then the preset, then the settings, triggered at --volume; "
      "renders until the note ends or --max-seconds");
  renderCommand->add_option("settings", render.settings,
                            "NAME=VALUE for a unique parameter name (F2=700, F1wave=1, F3mode=2), NAME:N=VALUE for "
                            "oscillator group N of a shared name (Amp1:2=200); raw values as 'tobrin info' lists");
  renderCommand->add_option("--preset", render.preset,
                            "a shipped preset by name (from " + tobrin_cli::PresetFolder() + ") or a .preset file");
  renderCommand->add_option("--volume", render.volume, "the note's volume, 1..255 (128 = the oscillators' own levels)")
      ->capture_default_str()
      ->check(CLI::Range(1, 255));
  AddOutputOptions(renderCommand, render.output, 30.0);
  AddModuleOption(renderCommand, render.modulePath);
  renderCommand->footer(
      "Examples:\n"
      "  tobrin render                                  # the default kick to tobrin.wav\n"
      "  tobrin render --preset tom F1=180 -o tom.wav --plot tom.png\n"
      "  tobrin render F1wave=1 AmpLen1:1=20 --format pcm16 -o noise.wav");

  tobrin_cli::PlayOptions play;
  CLI::App* playCommand = app.add_subcommand(
      "play", "render a pattern file (voices with presets, rows of ticks) to one mixed sound file");
  playCommand->add_option("pattern", play.patternPath, "the pattern file (format: README, 'The tobrin command')")
      ->required();
  AddOutputOptions(playCommand, play.output, 300.0);
  play.output.path.clear();
  playCommand->get_option("--output")->description("the sound file to write, .wav or .flac (default: PATTERN's name with .wav, in the current folder)");
  AddModuleOption(playCommand, play.modulePath);
  playCommand->footer("Example:\n  tobrin play examples/four-on-the-floor.pattern -o beat.wav --plot beat.png");

  tobrin_cli::PackOptions pack;
  CLI::App* packCommand = tobrin_cli::AddPackCommand(app, pack);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "tobrin: %s\nRun 'tobrin --help' or 'tobrin COMMAND --help' for usage.\n", e.what());
    return kExitUsage;
  }

  try {
    if (infoCommand->parsed()) return tobrin_cli::RunInfo(info);
    if (renderCommand->parsed()) return tobrin_cli::RunRender(render);
    if (packCommand->parsed()) return tobrin_cli::RunPack(pack);
    if (play.output.path.empty())
      play.output.path = std::filesystem::path(play.patternPath).stem().string() + ".wav";
    return tobrin_cli::RunPlay(play);
  } catch (const tobrin_cli::ToolError& e) {
    std::fprintf(stderr, "tobrin: %s\n", e.what());
    return e.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tobrin: %s\n", e.what());
    return kExitFailure;
  }
}
