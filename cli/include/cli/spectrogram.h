// Short-time spectra of a sound, for the plot.
#pragma once

#include <cstddef>
#include <vector>

namespace tobrin::cli {

inline constexpr std::size_t kSpectrumSize = 2048;  // FFT length in samples (46 ms)

// `columns` magnitude spectra in dB (0 dB = a full-scale sine, 32767), each
// of kSpectrumSize / 2 + 1 bins of 44100 / kSpectrumSize Hz, from Hann
// windows centred at evenly spaced times across the sound (zero outside it).
std::vector<std::vector<float>> Spectrogram(const std::vector<float>& samples, std::size_t columns);

}  // namespace tobrin::cli
