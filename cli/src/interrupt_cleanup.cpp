#include "cli/interrupt_cleanup.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tobrin::cli {
namespace {

// The paths the handler removes (empty slots start with NUL); a slot is
// written only while it is empty, so the handler never sees half a path
// (unlink and _exit are async-signal-safe).
constexpr int kSlots = 2;
char gTemporaryPaths[kSlots][4096];
int gGuarded = 0;  // objects alive; the handler never reads it
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporaryAndExit(int signal) {
  for (auto& path : gTemporaryPaths)
    if (path[0] != '\0') ::unlink(path);
  ::_exit(128 + signal);
}

}  // namespace

InterruptCleanup::InterruptCleanup(const std::string& path) {
  if (path.size() >= sizeof gTemporaryPaths[0]) return;  // too long to guard; never happens for real folders
  for (int s = 0; s < kSlots; ++s) {
    if (gTemporaryPaths[s][0] != '\0') continue;
    std::memcpy(gTemporaryPaths[s] + 1, path.c_str() + 1, path.size());  // all but the first byte
    gTemporaryPaths[s][0] = path.empty() ? '\0' : path[0];
    slot_ = s;
    break;
  }
  if (slot_ < 0) return;
  if (gGuarded++ == 0)
    for (int s : kSignals) std::signal(s, RemoveTemporaryAndExit);
}

InterruptCleanup::~InterruptCleanup() {
  if (slot_ < 0) return;
  gTemporaryPaths[slot_][0] = '\0';
  if (--gGuarded == 0)
    for (int s : kSignals) std::signal(s, SIG_DFL);
}

}  // namespace tobrin::cli
