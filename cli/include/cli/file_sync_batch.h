// Files written on several threads that must all be on the disk before one
// step (a rename) shows them: each is handed over open as soon as it is
// written, with its writeback started, and Complete() waits for them
// together, so that no writing thread stops for the disk and the waits
// share the file system's commits.
#pragma once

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
  // Syncs and closes every held file, on up to `threads` threads. Throws
  // ToolError naming a file that failed and the system's reason; every
  // file is closed whether or not it failed.
  void Complete(int threads);

 private:
  struct Held {
    int descriptor;
    std::string shownPath;
  };

  std::size_t maxOpen_;
  std::mutex lock_;  // guards held_
  std::deque<Held> held_;
};

// Syncs and closes `descriptor`; "" when fine, else the system's reason.
// A file system that cannot sync (EINVAL) counts as fine.
std::string SyncAndClose(int descriptor);

// Puts the entries of `folder` on the disk; "" when done, else the
// system's reason. A folder that cannot be opened for reading (one of mode
// 0300 may still be written to) cannot be synced and counts as done.
std::string SyncFolder(const std::string& folder);

}  // namespace tobrin::cli
