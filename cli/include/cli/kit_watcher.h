// Reloads `tobrin live`'s kits when their files change on disk: a thread of
// its own reads them again every poll interval (the kit files and the
// preset files they name, so an edit of either is heard) and hands a set
// that differs to the engine. A kit that fails to load keeps its last good
// version playing and its message is printed once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/live_engine.h"
#include "cli/live_kit.h"

namespace tobrin::cli {

// The kits of `loads` that loaded, or null with `error` set to every
// failure's message, one a line. For the start, where any failure is fatal.
std::unique_ptr<LiveKitSet> FirstKitSet(const std::vector<LiveKitLoad>& loads, std::string& error);

class KitWatcher {
 public:
  // Starts watching `source`, whose kits `current` are (in their order)
  // and which the engine plays; messages go to `messages`.
  KitWatcher(LiveKitSource source, const std::vector<LiveKitLoad>& current, LiveEngine& engine, std::FILE* messages,
             std::chrono::milliseconds interval = std::chrono::milliseconds(200));
  ~KitWatcher();
  KitWatcher(const KitWatcher&) = delete;
  KitWatcher& operator=(const KitWatcher&) = delete;

  // One look at the files (the thread calls it; tests may too, without a thread).
  void Poll();

 private:
  void Run();

  LiveKitSource source_;
  LiveEngine& engine_;
  std::FILE* messages_;
  std::chrono::milliseconds interval_;
  std::vector<std::string> order_;          // paths in program order as last handed over
  std::map<std::string, LiveKit> good_;     // path -> last good kit
  std::map<std::string, std::string> told_;  // path -> the failure last printed
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tobrin::cli
