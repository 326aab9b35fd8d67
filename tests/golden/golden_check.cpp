/*
 * Replays the renders of a golden file one line at a time through ParseLine and Play, comparing
 * hash and sample count with the recorded pair. A mismatch is printed and the loop goes on, while
 * a line that cannot be parsed ends the run at once. The two counters then decide the summary and
 * the exit code.
 */
#include "tests/golden/golden_check.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>

namespace tobrin::golden {

int CheckGoldenSet(const std::string& goldenFile, PlayerMaker& maker, const std::string& what) {
  std::ifstream in(goldenFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "golden set: cannot read '%s'\n", goldenFile.c_str());
    return 1;
  }
  int checked = 0;
  int failed = 0;
  int lineNumber = 0;
  std::string text;
  while (std::getline(in, text)) {
    ++lineNumber;
    std::optional<GoldenLine> line;
    try {
      line = ParseLine(text);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s:%d: %s\n", goldenFile.c_str(), lineNumber, error.what());
      return 1;
    }
    if (!line) continue;
    ++checked;
    // Outside the try on purpose of scope: an exception from a player passes to the caller instead
    // of being reported as a bad line.
    const Outcome actual = Play(line->render, maker);
    if (actual == line->expected) continue;
    ++failed;
    std::fprintf(stderr, "%s:%d: %s: expected %016llx over %lld samples, got %016llx over %lld\n", goldenFile.c_str(),
                 lineNumber, Describe(line->render).c_str(), static_cast<unsigned long long>(line->expected.hash),
                 static_cast<long long>(line->expected.samples), static_cast<unsigned long long>(actual.hash),
                 static_cast<long long>(actual.samples));
  }
  // Without this, a file of comments alone would count zero failures and pass.
  if (checked == 0) {
    std::fprintf(stderr, "golden set: '%s' holds no renders\n", goldenFile.c_str());
    return 1;
  }
  std::printf("golden set, %s: %d of %d renders match\n", what.c_str(), checked - failed, checked);
  return failed == 0 ? 0 : 1;
}

}  // namespace tobrin::golden
