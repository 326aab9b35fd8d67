// The tool's commands, called by main once the command line is parsed.
// Each returns the exit status or throws ToolError.
#pragma once

#include <string>
#include <vector>

#include "cli/sound_source.h"

namespace tobrin::cli {

struct InfoOptions {
  std::string modulePath;  // empty: the module built beside the tool
  bool json = false;
};

struct OutputOptions {
  std::string path;        // sound file, or "-" for standard output; empty: the default name
  std::string type;        // "" (from the name; WAV on standard output), "wav", "flac", "raw"
  std::string format;      // "" (container default), "float", "pcm16", "pcm24"
  std::string plotPath;    // empty: no picture
  std::string maxSeconds;  // as typed; empty: 30 for a hit, 300 for a pattern
};

struct RenderOptions {
  SoundRequest sound;
  OutputOptions output;
  bool loopable = false;  // whole passes only, the ring-out added onto the start
};

struct PlayOptions {
  SoundRequest sound;
  std::string device;      // a name or index from 'tobrin devices'; empty: the default output
  bool loop = false;       // repeat the pattern until Ctrl-C
  OutputOptions output;    // 'play PATTERN -o FILE' renders to the file instead
};

int RunInfo(const InfoOptions& options);
int RunRender(const RenderOptions& options);
int RunPlay(const PlayOptions& options);
int RunDevices();
int RunPresets();

}  // namespace tobrin::cli
