// A FIFO for tests of code that must refuse one without opening it: while
// the FIFO is watched, any reader that opens it (and would wait forever for
// a writer) is let go by a writer that opens and closes at once, and
// counted, so that a regression fails the test instead of hanging it.
// POSIX only; header-only so that only the tests that use it need POSIX.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace test_support {

class WatchedFifo {
 public:
  // Makes the FIFO at `path` (in a folder the test owns) and starts watching.
  explicit WatchedFifo(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    watch_ = std::thread([this] {
      while (!stop_.load()) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ++readers_;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~WatchedFifo() {
    ReadersLetGo();
    ::unlink(path_.c_str());
  }
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;

  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }

  // Stops watching; how many readers had the FIFO open meanwhile.
  int ReadersLetGo() {
    stop_.store(true);
    if (watch_.joinable()) watch_.join();
    return readers_.load();
  }

 private:
  std::string path_;
  bool made_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> readers_{0};
  std::thread watch_;
};

}  // namespace test_support
