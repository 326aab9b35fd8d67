// Files written on several threads that must all be on the disk before one
// step (a rename) shows them: each is handed over open as soon as it is
// written, with its writeback started, and Complete() waits for them
// together, so that no writing thread stops for the disk and the waits
// share the file system's commits.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace tobrin::cli {

class FileSyncBatch {
 public:
  // Holds at most `maxOpen` descriptors; the oldest is synced and closed
  // to make room for another.
  explicit FileSyncBatch(std::size_t maxOpen = 256) : maxOpen_(maxOpen) {}
  // Closes what is still held, unsynced.
  ~FileSyncBatch();
  FileSyncBatch(const FileSyncBatch&) = delete;
  FileSyncBatch& operator=(const FileSyncBatch&) = delete;

  // Takes `descriptor` (a completely written file, shown in errors as
  // `shownPath`), which is closed in every case, and starts its writeback.
  // Safe to call from any thread. Throws ToolError (failure) when a file
  // synced to make room fails.
  void Add(int descriptor, const std::string& shownPath);
  // Syncs and closes the files held until none is left, on the calling
  // thread (several threads may share the work). A failure is kept for
  // Complete to report; it never throws.
  void SyncHeld() noexcept;
  // Syncs and closes every held file, on up to `threads` threads. Throws
  // ToolError naming a file that failed (here or in SyncHeld) and the
  // system's reason; every file is closed whether or not it failed.
  void Complete(int threads);

 private:
  struct Held {
    int descriptor;
    std::string shownPath;
  };

  std::size_t maxOpen_;
  // The oldest held file, taken out of the batch; descriptor -1: none.
  Held Take();
  // Syncs and closes `file`, keeping its failure if it is the first.
  void Sync(const Held& file);

  std::mutex lock_;  // guards the fields below
  std::deque<Held> held_;
  std::string failure_;  // the first failure's message, or ""
  std::atomic<bool> unnamedFailure_{false};  // one whose message could not be made
};

// How many descriptors a batch may hold while `writers` threads each have
// a file open for writing: half of what the process's limit leaves beyond
// those and a margin of 64, at most 256 (0: each file is synced as it is
// handed over).
std::size_t HeldFileAllowance(int writers);

// Syncs and closes `descriptor`; "" when fine, else the system's reason.
// A file system that cannot sync (EINVAL) counts as fine.
std::string SyncAndClose(int descriptor);

// Puts the entries of `folder` on the disk; "" when done, else the
// system's reason. A folder that cannot be opened for reading (one of mode
// 0300 may still be written to) cannot be synced and counts as done.
std::string SyncFolder(const std::string& folder);

}  // namespace tobrin::cli
