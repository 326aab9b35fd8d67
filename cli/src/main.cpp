// tobrin: plays and renders the percussion machine's notes and patterns,
// driving the module exactly as a tracker host does.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "cli/pack_command.h"
#include "cli/preset_lookup.h"
#include "cli/printable_text.h"
#include "cli/tool_error.h"

namespace {

using tobrin::cli::kExitFailure;
using tobrin::cli::kExitUsage;

// UnknownCommand accepts these words as a first argument. A subcommand registered in main but
// absent here is turned away before CLI11 sees it, so a new one goes into this list and into the
// hand-written message in main.
constexpr const char* kCommands[] = {"info", "render", "play", "devices", "presets", "pack"};

// CLI11 keeps a reference to `path` and writes it during app.parse, so the string must outlive the
// parse. Without the option it keeps its initial value; LoadModule takes an empty path as the
// default module.
void AddModuleOption(CLI::App* command, std::string& path) {
  command->add_option("--module", path, "the module file to load (default: the one built beside this tool)");
}

// What a hit or a pattern is made of, shared by render and play.
void AddSoundOptions(CLI::App* command, tobrin::cli::SoundRequest& sound) {
  // A name without dashes makes this a positional, so it collects the loose words of the command
  // line: a pattern file or a hit's settings.
  command->add_option("source", sound.arguments,
                      "PATTERN (a pattern file, '-' for standard input), or for a hit SETTING ...: NAME=VALUE for a "
                      "unique parameter name (F2=700, F1wave=1, F3mode=2), NAME:N=VALUE for oscillator group N of a "
                      "shared name (Amp1:2=200); raw values as 'tobrin info' lists");
  // main looks this option up again by the name "--preset" after the parse, so a new name has to
  // be changed there too.
  command->add_option("--preset", sound.preset,
                      "a hit's preset: a shipped one by name (see 'tobrin presets'), a .preset file, or '-' for "
                      "standard input");
  command->add_option("--volume", sound.volume, "a hit's volume, 1..255 (default 128, the oscillators' own levels)");
  AddModuleOption(command, sound.modulePath);
}

// Used by render alone. play binds the same fields itself, most of them hidden, so an option added
// here does not reach play.
void AddOutputOptions(CLI::App* command, tobrin::cli::OutputOptions& output) {
  command->add_option("-o,--output", output.path,
                      "the sound file, .wav, .flac or .raw, or '-' for standard output (default: PATTERN's name with "
                      ".wav, or tobrin.wav for a hit)");
  command->add_option("--type", output.type, "container: wav, flac or raw (default: from the name; wav for '-')");
  command->add_option("--format", output.format,
                      "sample format: float (the module's samples exactly, scaled by 2^-15 so that full scale is 1.0), "
                      "pcm16 or pcm24 (default: float, pcm24 for FLAC)");
  command->add_option("--plot", output.plotPath, "also draw the waveform and spectrogram into this PNG (1200x600)");
  command->add_option("--max-seconds", output.maxSeconds,
                      "stop and cut the sound after this many seconds, up to 3600 (default 30 for a hit, 300 for a pattern)");
}

// The first word when it is meant as a command but names none.
std::string UnknownCommand(int argc, char** argv) {
  // With no argument, or an option such as --help first, the decision is left to CLI11. 'tobrin
  // rendr' gives "rendr", and main then ends with kExitUsage.
  if (argc < 2 || argv[1][0] == '-') return "";
  for (const char* command : kCommands)
    if (std::strcmp(argv[1], command) == 0) return "";
  // An empty first argument comes back as an empty string, which main reads as no unknown command,
  // so the parser deals with it.
  return argv[1];
}

}  // namespace

// Registers every command, parses once, then runs the one command that was parsed. The order
// matters: options are bound before the parse, and the option structs and presetGiven are complete
// before a Run function reads them.
int main(int argc, char** argv) {
  // A closed pipe is a failed write with its reason, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  CLI::App app{"tobrin: play and render the Tobrin percussion machine's notes and patterns.", "tobrin"};
  // Exactly one subcommand must be given, so a bare 'tobrin' is a ParseError and ends with
  // kExitUsage. The last return of the dispatch below relies on this.
  app.require_subcommand(1);
  // The two strings are joined by the compiler, so TOBRIN_VERSION has to be a string literal.
  app.set_version_flag("--version", "tobrin " TOBRIN_VERSION);
  app.footer(
      "Exit status: 0 done, 1 failure (input files, module, writing, sound card), 2 usage error (options, settings on "
      "the command line).\n"
      "Examples:\n"
      "  tobrin play --preset tom\n"
      "  tobrin play examples/four-on-the-floor.pattern --loop\n"
      "  tobrin render examples/four-on-the-floor.pattern -o beat.wav --plot beat.png\n"
      "  tobrin render --preset tom -o - | sox - tom.flac");

  // Checked ahead of the parse, so that a mistyped command gets this message with the list of
  // commands instead of a parser error about its leftover words.
  const std::string unknown = UnknownCommand(argc, argv);
  if (!unknown.empty()) {
    std::fprintf(stderr, "tobrin: unknown command '%s': expected info, render, play, devices, presets or pack\n",
                 tobrin::cli::Printable(unknown).c_str());
    return kExitUsage;
  }

  // The option structs are locals of main because CLI11 holds references into them until the parse
  // is over and the Run functions read them afterwards.
  tobrin::cli::InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info", "show the module's description and parameter table");
  AddModuleOption(infoCommand, info.modulePath);
  infoCommand->add_flag("--json", info.json, "print JSON for scripts instead of a table");
  infoCommand->footer("Example:\n  tobrin info --json > parameters.json");

  tobrin::cli::RenderOptions render;
  CLI::App* renderCommand = app.add_subcommand(
      "render",
      "render a hit (the parameter table's defaults, then the preset, then the settings, triggered at --volume, until "
      "the note ends) or a pattern file (whole passes and the ring-out of the last notes) to a sound file or standard "
      "output, as it is made");
  AddSoundOptions(renderCommand, render.sound);
  AddOutputOptions(renderCommand, render.output);
  renderCommand->add_flag("--loopable", render.loopable,
                          "a pattern's passes exactly (passes x length ticks), as they play when they come round again "
                          "(with what rings on from before, cut where chokes and re-struck voices cut it), so that the "
                          "file loops seamlessly");
  renderCommand->footer(
      "Examples:\n"
      "  tobrin render                                  # the default kick to tobrin.wav\n"
      "  tobrin render --preset tom F1=180 -o tom.wav --plot tom.png\n"
      "  tobrin render F1wave=1 AmpLen1:1=20 --format pcm16 -o noise.wav\n"
      "  tobrin render examples/metal-groove.pattern --loopable -o loop.wav\n"
      "  tobrin render --preset zap -o - | sox - -n stat");

  tobrin::cli::PlayOptions play;
  CLI::App* playCommand = app.add_subcommand(
      "play", "play a hit or a pattern through the sound card in real time (Ctrl-C stops)");
  AddSoundOptions(playCommand, play.sound);
  playCommand->add_option("--device", play.device, "the output device, by name or index ('tobrin devices' lists them)");
  playCommand->add_flag("--loop", play.loop, "repeat the pattern until Ctrl-C");
  // An empty group keeps an option out of the help but still parses it. 'tobrin play x.pattern -o
  // x.wav' is thus not refused as an unknown option, and the values reach RunPlay.
  playCommand->add_option("-o,--output", play.output.path, "renders to FILE instead of playing: 'tobrin render PATTERN -o FILE' says it directly")->group("");
  playCommand->add_option("--format", play.output.format, "")->group("");
  playCommand->add_option("--type", play.output.type, "")->group("");
  playCommand->add_option("--plot", play.output.plotPath, "")->group("");
  playCommand->add_option("--max-seconds", play.output.maxSeconds,
                          "stop after this many seconds (default 30 for a hit, 300 for a pattern; no limit with --loop)");
  playCommand->footer(
      "Examples:\n"
      "  tobrin play --preset noise-snare\n"
      "  tobrin play examples/metal-groove.pattern --loop --device pulse");

  CLI::App* devicesCommand = app.add_subcommand("devices", "list the sound card outputs that 'tobrin play --device' takes");
  CLI::App* presetsCommand = app.add_subcommand("presets", "list the shipped presets with their descriptions");

  tobrin::cli::PackOptions pack;
  CLI::App* packCommand = tobrin::cli::AddPackCommand(app, pack);

  try {
    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must stand before the ParseError one, or --help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // exit() prints the help text and returns the exception's own code, 0 for a request like this.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // app.exit would return a different CLI11 code for each kind of error; here they all become
    // kExitUsage. The message can repeat what was typed, hence Printable.
    std::fprintf(stderr, "tobrin: %s\nRun 'tobrin --help' or 'tobrin COMMAND --help' for usage.\n",
                 tobrin::cli::Printable(e.what()).c_str());
    return kExitUsage;
  }
  // The count tells a --preset with an empty value from no --preset at all, which the string alone
  // cannot. It is 0 until the parse has run.
  render.sound.presetGiven = renderCommand->get_option("--preset")->count() > 0;
  play.sound.presetGiven = playCommand->get_option("--preset")->count() > 0;

  try {
    if (infoCommand->parsed()) return tobrin::cli::RunInfo(info);
    if (renderCommand->parsed()) return tobrin::cli::RunRender(render);
    if (devicesCommand->parsed()) return tobrin::cli::RunDevices();
    if (presetsCommand->parsed()) return tobrin::cli::RunPresets();
    if (packCommand->parsed()) return tobrin::cli::RunPack(pack);
    // Only play is left, since one subcommand is certain to have been parsed. A new command needs
    // its own line above, or it would run play.
    return tobrin::cli::RunPlay(play);
  } catch (const tobrin::cli::ToolError& e) {
    std::fprintf(stderr, "tobrin: %s\n", tobrin::cli::Printable(e.what()).c_str());
    // The error brings its own code because usage errors can also surface after the parse: 'pack
    // --max-seconds 0' fails in ParseSecondsOption with kExitUsage.
    return e.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tobrin: %s\n", tobrin::cli::Printable(e.what()).c_str());
    return kExitFailure;
  }
}
