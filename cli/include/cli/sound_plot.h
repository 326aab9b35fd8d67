// A picture of a sound: the waveform over time (ms) on top and its
// spectrogram (0 Hz to kPlotTopFrequency) below, as a PNG.
#pragma once

#include <string>
#include <vector>

#include "cli/temporary_file.h"

namespace tobrin::cli {

inline constexpr int kPlotWidth = 1200;
inline constexpr int kPlotHeight = 600;
inline constexpr double kPlotTopFrequency = 12000.0;  // Hz at the top of the spectrogram

// Draws `samples` (16-bit scale, 44100 Hz) with `title` through the
// plotting part (cli/tool_parts.h), writes the PNG into `file` (opened
// before the sound was made) and moves it into place. Throws ToolError
// (failure) with the system's reason when it cannot be written, or when
// the part cannot be loaded.
void WritePlot(TemporaryFile& file, const std::vector<float>& samples, const std::string& title);

}  // namespace tobrin::cli
