/*
 * Joins the two maps by case name, in the engine map's sorted order, and divides the literal
 * measure by the engine's.
 */
#include "bench/ratio_table.h"

#include <cstdio>

namespace tobrin::bench {

void PrintRatioTable(const std::map<std::string, double>& engine, const std::map<std::string, double>& literal,
                     double displayScale, const std::string& displayUnit) {
  std::printf("\n%-28s %14s %14s %10s   (%s)\n", "case", "engine", "literal", "speed-up", displayUnit.c_str());
  for (const auto& [base, engineMeasure] : engine) {
    const auto literalMeasure = literal.find(base);
    // A case measured on one side only gets no row, and a zero engine measure never becomes a
    // divisor.
    if (literalMeasure == literal.end() || engineMeasure <= 0.0) continue;
    // The ratio uses the unscaled measures: 2e-9 and 8e-9 at scale 1e9 print as 2, 8 and 4.00x.
    std::printf("%-28s %14.4g %14.4g %9.2fx\n", base.c_str(), engineMeasure * displayScale,
                literalMeasure->second * displayScale, literalMeasure->second / engineMeasure);
  }
  std::printf("(speed-up = literal / engine, the engine's throughput over the literal model's)\n");
}

}  // namespace tobrin::bench
