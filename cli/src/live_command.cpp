/*
 * Declares the live subcommand and starts it. AddLiveCommand ties each option to a field of
 * LiveOptions, parsing fills those fields, and RunLive passes them to the play function of the
 * part that LoadLivePart returns.
 */
#include "cli/live_command.h"

#include <CLI/CLI.hpp>

#include "cli/kit_lookup.h"
#include "cli/tool_parts.h"

namespace tobrin::cli {

// The options are bound by reference, so the LiveOptions object must stay alive until parsing is
// done. The returned command is owned by app.
CLI::App* AddLiveCommand(CLI::App& app, LiveOptions& options) {
  CLI::App* command = app.add_subcommand(
      "live", "play a kit (or a folder of kits, or one sound) in real time on a JACK server from MIDI: pads, "
              "keyboards, sequencers (Ctrl-C stops)");
  // Kit names and settings land in the same list, and nothing here tells them apart. The help text
  // is built while the command is being added, whichever command the user runs, so it matters that
  // KitFolder returns an empty string instead of throwing a ToolError when the folder cannot be
  // found.
  command->add_option("source", options.arguments,
                      "KIT (a shipped kit by name, from " + KitFolder() +
                          ", or a .kit file), or a single sound's SETTING ... (NAME=VALUE)");
  command->add_option("--preset", options.preset, "a single sound's preset: a shipped one by name or a .preset file");
  command->add_option("--note", options.note, "a single sound plays on this note only (0..127 or a name, C3 = 60; default: every note)");
  command->add_option("--kits", options.kitsFolder, "a folder of .kit files, switched by MIDI program change in file-name order");
  command->add_flag("--pad-outputs", options.padOutputs, "one more output per pad: pad1_out ... pad16_out");
  command->add_flag("--connect", options.connect, "connect the system's MIDI capture ports to midi_in and out_left/out_right to the first two playback ports");
  command->add_flag("--alsa-midi", options.alsaMidi, "also take MIDI from an ALSA sequencer port (aconnect, hardware controllers)");
  command->add_flag("--reconnect", options.reconnect, "when the JACK server goes away, wait for it and play on");
  command->add_option("--server", options.server, "the JACK server's name (default: $JACK_DEFAULT_SERVER or the default server)");
  // The default shown in the help is the value clientName holds at this moment, so it has to be
  // set before this call.
  command->add_option("--name", options.clientName, "the JACK (and ALSA) client name")->capture_default_str();
  command->footer(
      "The kit's files are read again when they change on disk (the kit file and the presets it names); a kit that\n"
      "fails to load keeps the last good one playing. Kit files may give 'channel N' for the kit and per pad.\n"
      "Examples:\n"
      "  tobrin live classic-electronic --connect\n"
      "  tobrin live my.kit --alsa-midi --pad-outputs      # then: aconnect 'My Pad' tobrin\n"
      "  tobrin live --kits kits/ --connect                # program change 1, 2 ... picks the kit\n"
      "  tobrin live --preset tom --note D1");
  return command;
}

// StatusOf turns what play returns into the exit status.
int RunLive(const LiveOptions& options) { return StatusOf(LoadLivePart().play(options)); }

}  // namespace tobrin::cli
