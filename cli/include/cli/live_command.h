// `tobrin live`: a kit, a folder of kits or one sound played in real time
// on a JACK server from MIDI (JACK's, and the ALSA sequencer's on request).
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}  // namespace CLI

namespace tobrin::cli {

struct LiveOptions {
  std::vector<std::string> arguments;  // KIT, or a sound's SETTING ...
  std::string preset;                  // a sound's preset
  std::string note;                    // a sound's only note (number or name); empty: every note
  std::string kitsFolder;              // --kits DIR
  std::string server;                  // JACK server name; empty: the default
  std::string clientName = "tobrin";
  bool padOutputs = false;
  bool connect = false;
  bool alsaMidi = false;
  bool reconnect = false;
};

CLI::App* AddLiveCommand(CLI::App& app, LiveOptions& options);

// Plays until Ctrl-C or SIGTERM (status 0) or until the server goes away
// (status 1, unless `reconnect`). Throws ToolError for what stops it from
// starting.
int RunLive(const LiveOptions& options);

}  // namespace tobrin::cli
