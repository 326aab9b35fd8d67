// `tobrin pack`: a kit rendered to a sample pack that other programs play.
#pragma once

#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace tobrin_cli {

struct PackOptions {
  std::string modulePath;
  std::string kit;        // a shipped kit's name or a .kit file
  std::string outputFolder;
  int layers = 4;         // velocity layers per pad
  int threads = 0;        // 0: one per core
  double maxSeconds = 30;
};

// Adds the command and its options to `app`.
CLI::App* AddPackCommand(CLI::App& app, PackOptions& options);

// Renders every pad at every velocity layer and writes, into a new (or
// empty) folder, the WAV files (32-bit float, the module's samples × 2^-15),
// KIT.sfz and drumkit.xml. The folder appears complete or not at all.
int RunPack(const PackOptions& options);

}  // namespace tobrin_cli
