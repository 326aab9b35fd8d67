// Removes the temporary file being written when the tool is interrupted
// (SIGINT, SIGTERM, SIGHUP), so that not even Ctrl-C leaves a half-written
// file behind.
#pragma once

#include <string>

namespace tobrin::cli {

// While an object lives, an interrupting signal removes `path` and ends the
// process with status 128 + the signal number. Two at a time (the sound
// file and its picture); a third goes unguarded.
class InterruptCleanup {
 public:
  explicit InterruptCleanup(const std::string& path);
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace tobrin::cli
