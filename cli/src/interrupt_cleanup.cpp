#include "cli/interrupt_cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tobrin_cli {
namespace {

// The path the handler removes; written only while no handler is installed
// for it, read only by the handler (unlink and _exit are async-signal-safe).
char gTemporaryPath[4096];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporaryAndExit(int signal) {
  ::unlink(gTemporaryPath);
  ::_exit(128 + signal);
}

}  // namespace

InterruptCleanup::InterruptCleanup(const std::string& path) {
  if (path.size() >= sizeof gTemporaryPath) return;  // too long to guard; never happens for real folders
  std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
  for (int s : kSignals) std::signal(s, RemoveTemporaryAndExit);
}

InterruptCleanup::~InterruptCleanup() {
  for (int s : kSignals) std::signal(s, SIG_DFL);
}

}  // namespace tobrin_cli
