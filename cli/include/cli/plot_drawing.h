// The plot itself, drawn with cairo (inside the plotting part).
#pragma once

#include <string>
#include <vector>

namespace tobrin::cli {

// Draws `samples` (16-bit scale, 44100 Hz) with `title` as a kPlotWidth ×
// kPlotHeight PNG and writes it to `descriptor`. Returns "" when written,
// else the reason (the system's, where a write failed).
std::string DrawPlot(int descriptor, const std::vector<float>& samples, const std::string& title);

}  // namespace tobrin::cli
