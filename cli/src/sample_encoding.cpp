/*
 * Converts float samples on a 16-bit scale, where 32768 is full scale, into the bytes of a sound
 * file. EncodeSamples walks the block: floats are only scaled to 1.0, while PCM goes through
 * ToPcm. Peak and clip count add up in the caller's ClipReport, so a sound can be encoded block by
 * block with one report.
 */
#include "cli/sample_encoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tobrin::cli {

static_assert(std::endian::native == std::endian::little, "sample bytes are written in memory order");

std::size_t SampleBytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::Float: return 4;
    case SampleFormat::Pcm16: return 2;
    case SampleFormat::Pcm24: return 3;
  }
  return 4;
}

std::string FormatName(SampleFormat format) {
  switch (format) {
    case SampleFormat::Float: return "32-bit float";
    case SampleFormat::Pcm16: return "16-bit PCM";
    case SampleFormat::Pcm24: return "24-bit PCM";
  }
  return "?";
}

int32_t ToPcm(float sample, SampleFormat format, ClipReport& report) {
  if (format == SampleFormat::Float) return 0;
  const int bits = format == SampleFormat::Pcm16 ? 16 : 24;
  const double scale = format == SampleFormat::Pcm16 ? 1.0 : 256.0;
  const double high = std::ldexp(1.0, bits - 1) - 1.0;
  const double low = -std::ldexp(1.0, bits - 1);
  // Rounding comes before the limit test: in 16 bits 32767.4 becomes 32767 and passes, while
  // 32767.6 becomes 32768, is counted as clipped and is held at 32767.
  const double value = std::nearbyint(static_cast<double>(sample) * scale);
  if (value > high || value < low || std::isnan(value)) {
    ++report.clipped;
    return static_cast<int32_t>(std::isnan(value) ? 0.0 : std::clamp(value, low, high));
  }
  return static_cast<int32_t>(value);
}

// The caller provides room at out for count times SampleBytes(format) bytes.
void EncodeSamples(const float* samples, int32_t count, SampleFormat format, unsigned char* out, ClipReport& report) {
  for (int32_t i = 0; i < count; ++i) {
    // A NaN sample leaves the peak unchanged, because the comparison inside std::max is then
    // false.
    report.peak = std::max(report.peak, std::fabs(static_cast<double>(samples[i])));
    if (format == SampleFormat::Float) {
      const float scaled = samples[i] * 0x1p-15f;
      std::memcpy(out, &scaled, 4);
      out += 4;
      continue;
    }
    const int32_t value = ToPcm(samples[i], format, report);
    std::memcpy(out, &value, SampleBytes(format));  // the low bytes of a little-endian int
    out += SampleBytes(format);
  }
}

}  // namespace tobrin::cli
