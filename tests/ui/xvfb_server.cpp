/*
 * Starts one virtual X server for the whole program and points DISPLAY at it. A forked Xvfb writes
 * its display number into a pipe, which the parent reads up to the newline. The outcome, name or
 * reason, is kept, so later calls never retry.
 */
#include "tests/ui/xvfb_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tobrin_test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr int kStartMs = 20000;

class XvfbServer {
 public:
  XvfbServer() {
    if (access(kXvfb, X_OK) != 0) {
      why_ = std::string(kXvfb) + " is not installed (Debian package xvfb): the window tests need an X server";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "cannot make a pipe for Xvfb";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "2560x1600x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Without this close, a child that fails to start would give no end of file, and the loop
    // would wait out its timeout.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, kStartMs) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not start";
      Stop();
      return;
    }
    display_ = ":" + number;
  }
  ~XvfbServer() { Stop(); }

  std::string display_;
  std::string why_;

 private:
  void Stop() {
    // kill with -1 would signal every process it may, so a failed fork must stop here.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
};

}  // namespace

std::string TestDisplay(std::string& why) {
  static XvfbServer server;
  why = server.why_;
  if (!server.display_.empty()) setenv("DISPLAY", server.display_.c_str(), 1);
  return server.display_;
}

}  // namespace tobrin_test
