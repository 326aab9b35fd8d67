// The machine's samples (16-bit scale) as the bytes of a sound format, and
// the level report that goes with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tobrin::cli {

enum class SampleFormat { Float, Pcm16, Pcm24 };

// Bytes per sample of `format`: 4, 2 or 3.
std::size_t SampleBytes(SampleFormat format);

// "32-bit float", "16-bit PCM", "24-bit PCM".
std::string FormatName(SampleFormat format);

struct ClipReport {
  int64_t clipped = 0;  // samples beyond the PCM format's range
  double peak = 0;      // largest magnitude, 16-bit scale
};

// One sample rounded to the PCM steps of `format` (16-bit: 1, 24-bit: 1/256
// on the 16-bit scale) and limited to its range; counts clipping. Float:
// the sample is returned unchanged and never counts.
int32_t ToPcm(float sample, SampleFormat format, ClipReport& report);

// Little-endian bytes of `count` samples into `out` (count x SampleBytes):
// float as the sample x 2^-15 (full scale 1.0, every bit kept), PCM as
// ToPcm. Updates the peak and the clip count.
void EncodeSamples(const float* samples, int32_t count, SampleFormat format, unsigned char* out, ClipReport& report);

}  // namespace tobrin::cli
