/*
 * Reloads kits at an interval and hands the engine a new set when something changed. Run waits on
 * wake_ and calls Poll, which compares each load with good_, the last version that loaded, and
 * with told_, the errors already printed. mutex_ guards only stop_; the maps and order_ belong to
 * whichever thread polls.
 */
#include "cli/kit_watcher.h"

#include "cli/printable_text.h"

namespace tobrin::cli {

// All or nothing: one failed load gives a null result, with the errors of all failed loads joined
// by newlines. error must be empty on entry, since any text in it counts as a failure.
std::unique_ptr<LiveKitSet> FirstKitSet(const std::vector<LiveKitLoad>& loads, std::string& error) {
  auto set = std::make_unique<LiveKitSet>();
  for (const LiveKitLoad& load : loads) {
    if (load.kit) {
      set->kits.push_back(*load.kit);
    } else {
      error += (error.empty() ? "" : "\n") + load.error;
    }
  }
  if (!error.empty()) return nullptr;
  return set;
}

KitWatcher::KitWatcher(LiveKitSource source, const std::vector<LiveKitLoad>& current, LiveEngine& engine,
                       std::FILE* messages, std::chrono::milliseconds interval)
    : source_(std::move(source)), engine_(engine), messages_(messages), interval_(interval) {
  for (const LiveKitLoad& load : current) {
    // A kit that failed at the start is not entered in told_, so the first Poll reports it.
    if (!load.kit) continue;
    order_.push_back(load.path);
    good_[load.path] = *load.kit;
  }
  // With an interval of zero or less no thread starts, and the destructor's joinable() check
  // covers that.
  if (interval_.count() > 0) thread_ = std::thread([this] { Run(); });
}

KitWatcher::~KitWatcher() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void KitWatcher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return stop_; })) {
    // Released while polling, so the destructor can set stop_ during a slow load; its join then
    // waits for that poll to end.
    lock.unlock();
    Poll();
    lock.lock();
  }
}

void KitWatcher::Poll() {
  engine_.Collect();
  const std::vector<LiveKitLoad> loads = LoadLiveKits(source_);
  std::vector<std::string> order;
  bool changed = false;
  for (const LiveKitLoad& load : loads) {
    if (load.kit) {
      told_.erase(load.path);
      const auto known = good_.find(load.path);
      if (known == good_.end() || !(known->second == *load.kit)) {
        changed = true;
        good_[load.path] = *load.kit;
        std::fprintf(messages_, "tobrin: %s: loaded\n", Printable(load.path).c_str());
      }
      order.push_back(load.path);
      continue;
    }
    const auto told = told_.find(load.path);
    const bool kept = good_.count(load.path) != 0;
    // Prints an error once and again only when its text changes, not at every interval. A
    // successful load clears the entry, so the same error later is told anew.
    if (told == told_.end() || told->second != load.error) {
      told_[load.path] = load.error;
      std::fprintf(messages_, "tobrin: %s (%s)\n", Printable(load.error).c_str(),
                   kept ? "the kit's last good version keeps playing" : "the kit is left out");
    }
    if (kept) order.push_back(load.path);
  }
  // Catches kits added, removed or reordered even when no content differs.
  if (order != order_) changed = true;
  // Files gone from a folder are gone from the set.
  for (auto it = good_.begin(); it != good_.end();) {
    bool listed = false;
    for (const std::string& path : order) listed = listed || path == it->first;
    it = listed ? std::next(it) : good_.erase(it);
  }
  std::fflush(messages_);
  if (!changed) return;
  order_ = order;
  auto set = std::make_unique<LiveKitSet>();
  for (const std::string& path : order_) set->kits.push_back(good_.at(path));
  engine_.UseKits(std::move(set));
}

}  // namespace tobrin::cli
