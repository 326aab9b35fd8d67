// The speed ratio table every benchmark program prints at its end: per case,
// the engine's and the literal model's measure (lower is faster) and how
// many times faster the engine does the same work.
#pragma once

#include <map>
#include <string>

namespace tobrin::bench {

// Prints one row per case found in both maps, measures times `displayScale`
// in `displayUnit`.
void PrintRatioTable(const std::map<std::string, double>& engine, const std::map<std::string, double>& literal,
                     double displayScale, const std::string& displayUnit);

}  // namespace tobrin::bench
