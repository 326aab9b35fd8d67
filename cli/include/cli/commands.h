// The tool's commands, called by main once the command line is parsed.
// Each returns the exit status or throws ToolError.
#pragma once

#include <string>
#include <vector>

namespace tobrin_cli {

struct InfoOptions {
  std::string modulePath;  // empty: the module built beside the tool
  bool json = false;
};

struct OutputOptions {
  std::string path;    // sound file, .wav or .flac
  std::string format;  // "" (container default), "float", "pcm16", "pcm24"
  std::string plotPath;  // empty: no picture
  double maxSeconds = 0;
};

struct RenderOptions {
  std::string modulePath;
  std::string preset;                  // empty: none
  std::vector<std::string> settings;   // NAME=VALUE / NAME:N=VALUE
  int volume = 128;
  OutputOptions output;
};

struct PlayOptions {
  std::string modulePath;
  std::string patternPath;
  OutputOptions output;
};

int RunInfo(const InfoOptions& options);
int RunRender(const RenderOptions& options);
int RunPlay(const PlayOptions& options);

}  // namespace tobrin_cli
