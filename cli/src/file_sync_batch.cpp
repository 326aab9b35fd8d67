/*
 * Holds written files open and syncs them to disk later, so that several threads can share the
 * waiting. Add takes over a descriptor and, once more than maxOpen_ are held, syncs the oldest
 * itself; Complete drains the rest through Take and Sync and throws the first failure recorded.
 * lock_ guards the queue and failure_, and is released before any fsync.
 */
#include "cli/file_sync_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

[[noreturn]] void Fail(const std::string& shownPath, const std::string& reason) {
  throw ToolError("cannot write '" + shownPath + "': " + reason, kExitFailure);
}

}  // namespace

std::size_t HeldFileAllowance(int writers) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // Leaves 64 descriptors plus one per writer for other uses, then allows half the remainder, at
  // most 256. With a limit of 256 and 8 writers that is (256 - 72) / 2 = 92. The check against
  // used must precede the subtraction, which is unsigned and would wrap.
  const rlim_t used = 64 + static_cast<rlim_t>(std::max(writers, 0));
  if (limit.rlim_cur == RLIM_INFINITY) return 256;
  if (limit.rlim_cur <= used) return 0;
  return static_cast<std::size_t>(std::min<rlim_t>((limit.rlim_cur - used) / 2, 256));
}

// Returns an empty string on success. EINVAL from fsync means the descriptor cannot be synced,
// such as a pipe, and is not a failure. The descriptor is closed in either case, and the sync's
// reason wins over the close's.
std::string SyncAndClose(int descriptor) {
  std::string reason;
  if (::fsync(descriptor) != 0 && errno != EINVAL) reason = std::strerror(errno);
  if (::close(descriptor) != 0 && reason.empty()) reason = std::strerror(errno);
  return reason;
}

// Files still held here are closed without a sync, for instance when an exception kept Complete
// from running.
FileSyncBatch::~FileSyncBatch() {
  for (const Held& file : held_) ::close(file.descriptor);
}

void FileSyncBatch::Add(int descriptor, const std::string& shownPath) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a hint to start writing now: its errors show again at the sync.
  ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  // A descriptor of -1 means the batch is within its limit. The oldest file is moved out under the
  // lock but synced after it, so other threads can go on adding.
  Held oldest{-1, ""};
  {
    const std::lock_guard<std::mutex> guard(lock_);
    held_.push_back({descriptor, shownPath});
    if (held_.size() > maxOpen_) {
      oldest = std::move(held_.front());
      held_.pop_front();
    }
  }
  if (oldest.descriptor >= 0) {
    const std::string reason = SyncAndClose(oldest.descriptor);
    if (!reason.empty()) Fail(oldest.shownPath, reason);
  }
}

FileSyncBatch::Held FileSyncBatch::Take() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (held_.empty()) return {-1, ""};
  Held file = std::move(held_.front());
  held_.pop_front();
  return file;
}

void FileSyncBatch::Sync(const Held& file) {
  const std::string reason = SyncAndClose(file.descriptor);
  if (reason.empty()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  if (failure_.empty()) failure_ = "cannot write '" + file.shownPath + "': " + reason;
}

void FileSyncBatch::SyncHeld() noexcept {
  try {
    for (Held file = Take(); file.descriptor >= 0; file = Take()) Sync(file);
  } catch (...) {
    // Only a failed allocation for a failure's message gets here.
    unnamedFailure_.store(true);
  }
}

void FileSyncBatch::Complete(int threads) {
  std::size_t count = 0;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    count = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), held_.size());
  }
  std::vector<std::thread> pool;
  // The calling thread works too, so the pool gets one thread fewer than count.
  for (std::size_t t = 1; t < count; ++t) pool.emplace_back([this] { SyncHeld(); });
  SyncHeld();
  for (std::thread& thread : pool) thread.join();
  const std::lock_guard<std::mutex> guard(lock_);
  if (!failure_.empty()) throw ToolError(failure_, kExitFailure);
  if (unnamedFailure_.load()) throw ToolError("cannot write the pack's files: out of memory", kExitFailure);
}

std::string SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno == EACCES ? "" : std::strerror(errno);
  return SyncAndClose(descriptor);
}

}  // namespace tobrin::cli
