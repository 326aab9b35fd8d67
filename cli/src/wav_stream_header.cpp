/*
 * Builds the WAV header for mono sound that is streamed out, where the sizes must be written
 * before the length is known. They therefore state a fixed length just under 2 GiB, whatever
 * really follows.
 */
#include "cli/wav_stream_header.h"

#include <cstdint>
#include <string_view>

#include "params/machine_rate.h"

namespace tobrin::cli {
namespace {

class Bytes {
 public:
  void Tag(std::string_view tag) { out_.insert(out_.end(), tag.begin(), tag.end()); }
  void U16(uint32_t v) { Little(v, 2); }
  void U32(uint32_t v) { Little(v, 4); }
  std::vector<unsigned char> Take() { return std::move(out_); }

 private:
  // Lowest byte first, as WAV requires: 44100 (0xAC44) as two bytes becomes 44 AC.
  void Little(uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
  std::vector<unsigned char> out_;
};

constexpr uint32_t kSampleRate = tobrin::kMachineRate;
constexpr uint32_t kStreamDataLimit = 0x7FFFF000;  // below 2 GiB with room for the header

}  // namespace

std::vector<unsigned char> WavStreamHeader(SampleFormat format) {
  const bool isFloat = format == SampleFormat::Float;
  const auto blockAlign = static_cast<uint32_t>(SampleBytes(format));
  // Rounded down to whole samples, so dataBytes is always a multiple of blockAlign.
  const uint32_t samples = kStreamDataLimit / blockAlign;
  const uint32_t dataBytes = samples * blockAlign;
  const uint32_t fmtBytes = isFloat ? 18 : 16;
  const uint32_t factBytes = isFloat ? 12 : 0;
  Bytes b;
  b.Tag("RIFF");
  // Counts everything after this field: 36 bytes plus the data for PCM, 50 plus the data for
  // float, whose format chunk is 2 bytes longer and which adds a 12-byte fact chunk.
  b.U32(4 + (8 + fmtBytes) + factBytes + 8 + dataBytes);
  b.Tag("WAVE");
  b.Tag("fmt ");
  b.U32(fmtBytes);
  b.U16(isFloat ? 3 : 1);  // IEEE float or PCM
  b.U16(1);                // mono
  b.U32(kSampleRate);
  b.U32(kSampleRate * blockAlign);
  b.U16(blockAlign);
  b.U16(blockAlign * 8);
  if (isFloat) {
    b.U16(0);  // no extension
    b.Tag("fact");
    b.U32(4);
    b.U32(samples);
  }
  b.Tag("data");
  b.U32(dataBytes);
  return b.Take();
}

}  // namespace tobrin::cli
