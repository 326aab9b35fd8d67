// `tobrin pack`: a kit rendered to a sample pack that other programs play.
#pragma once

#include <string>

namespace CLI {
class App;
}  // namespace CLI

namespace tobrin::cli {

struct PackOptions {
  std::string modulePath;
  std::string kit;        // a shipped kit's name or a .kit file
  std::string outputFolder;
  int layers = 4;         // velocity layers per pad
  int threads = 0;        // 0: one per core
  std::string maxSeconds = "30";  // decimal seconds, as --max-seconds of render
};

// Adds the command and its options to `app`.
CLI::App* AddPackCommand(CLI::App& app, PackOptions& options);

// Renders every pad at every velocity layer and writes, into a new (or
// empty) folder, the WAV files (32-bit float: each pad as it sounds at its
// level, full scale 1.0, halved where it peaks above full scale), KIT.sfz
// and drumkit.xml. The folder is written under a temporary name beside the
// target (created before anything is rendered, so that an unwritable target
// fails at once), each file as it is rendered, and renamed into place when
// complete: it appears complete or not at all. SIGINT, SIGTERM and SIGHUP
// during rendering remove it and end the process by the signal; a pack that
// was complete is reported as written. Temporary folders of earlier runs
// for the same target whose process is gone are removed.
int RunPack(const PackOptions& options);

}  // namespace tobrin::cli
