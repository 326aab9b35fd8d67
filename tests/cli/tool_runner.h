// Runs the built tobrin tool as a user would, in a scratch folder of its
// own, and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace tobrin_test {

struct ToolRun {
  int exitCode = -1;
  std::string out;  // stdout
  std::string err;  // stderr
  long maxResidentKilobytes = 0;  // the run's peak memory
  bool timedOut = false;  // killed at RunOptions::timeoutSeconds
};

// Runs the tool with `arguments` (without the program name), with stdin
// empty and stdout and stderr captured.
ToolRun RunTool(const std::vector<std::string>& arguments);

struct RunOptions {
  std::string input;       // what stdin holds
  std::string stdoutPath;  // empty: captured into ToolRun::out; else stdout goes to this file (e.g. /dev/full)
  std::string program;     // empty: the built tool; else a copy of it elsewhere
  int timeoutSeconds = 0;  // 0: wait as long as it runs; else kill it (SIGKILL) after this long
};
ToolRun RunTool(const std::vector<std::string>& arguments, const RunOptions& options);

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes away.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes `content` to File(name).
  void Write(const std::string& name, const std::string& content) const;
  // Names of the entries in the folder, sorted (dot files included).
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// The samples of a mono sound file, as libsndfile reads them (float files
// unchanged), and its comment string; fails the test when it cannot be read.
struct SoundFileContent {
  std::vector<float> samples;
  int sampleRate = 0;
  int channels = 0;
  int format = 0;
  std::string comment;
  std::string software;
};
SoundFileContent ReadSoundFile(const std::string& path);

}  // namespace tobrin_test
