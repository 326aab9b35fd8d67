// The check half of the golden set: plays every line of a golden file on
// the players a maker gives and reports each disagreement by its line.
#pragma once

#include <string>

#include "tests/golden/golden_renders.h"

namespace tobrin::golden {

// Reads `goldenFile`, plays each render on `maker`'s players and prints a
// line per mismatch and a summary naming `what` was checked. Returns the
// process exit code: 0 when every render matches, 1 otherwise (a bad or
// unreadable file included).
int CheckGoldenSet(const std::string& goldenFile, PlayerMaker& maker, const std::string& what);

}  // namespace tobrin::golden
