// A picture of a sound: the waveform over time (ms) on top and its
// spectrogram (0 Hz to kPlotTopFrequency) below, as a PNG.
#pragma once

#include <string>
#include <vector>

namespace tobrin_cli {

inline constexpr int kPlotWidth = 1200;
inline constexpr int kPlotHeight = 600;
inline constexpr double kPlotTopFrequency = 12000.0;  // Hz at the top of the spectrogram

// Draws `samples` (16-bit scale, 44100 Hz) with `title` and writes the PNG
// to `path` through a temporary file renamed into place. Throws ToolError
// (failure) when the file cannot be written.
void WritePlot(const std::string& path, const std::vector<float>& samples, const std::string& title);

}  // namespace tobrin_cli
