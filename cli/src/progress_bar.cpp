/*
 * Draws a one-line text bar on standard error, redrawing it in place with carriage returns. Update
 * draws only on a terminal and once the first half second has passed, so quick or redirected runs
 * show nothing, and Finish wipes the line only if a bar is on it.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tobrin::cli {
namespace {

constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kWidth = 40;

}  // namespace

ProgressBar::ProgressBar(std::string label, int64_t total)
    : label_(std::move(label)),
      total_(std::max<int64_t>(total, 1)),
      enabled_(::isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kDelay || (shown_ && now - lastDrawn_ < kRedrawInterval)) return;
  lastDrawn_ = now;
  shown_ = true;
  // The clamp keeps the filled part within 0 to 40, so the unsigned count of dots cannot wrap: 50
  // of 200 gives 10 '#' and 30 dots.
  const double fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total_), 0.0, 1.0);
  const int filled = static_cast<int>(fraction * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), static_cast<int>(fraction * 100.0));
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (!shown_) return;
  shown_ = false;
  // The 8 counts the characters around label and bar: two before it, two after it, three digits
  // and the percent sign.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + kWidth + 8, "");
  std::fflush(stderr);
}

}  // namespace tobrin::cli
