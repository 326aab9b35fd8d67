// A progress bar on stderr for long jobs: drawn only when stderr is a
// terminal and only once the job has run for half a second, so short jobs
// and redirected output stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tobrin::cli {

class ProgressBar {
 public:
  // `total` is the amount of work that Update counts towards (samples).
  ProgressBar(std::string label, int64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Reports `done` units of work so far.
  void Update(int64_t done);
  // Removes the bar from the terminal.
  void Finish();

 private:
  std::string label_;
  int64_t total_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace tobrin::cli
