// Converts one note's machine samples to another rate with the converter
// that the tool's playback uses, for the browser tests to compare the
// worklet's output with: the note starts on machine sample START after
// zeros (as in a worklet that was silent before it), and frames
// [FIRST, FIRST + COUNT) of the conversion are written as raw native floats.
//
//   tobrin_resample_frames RATE START FIRST COUNT IN.f32 OUT.f32
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "resample/machine_rate_converter.h"

namespace {

// START zeros, the note, then zeros.
class NoteAfterSilence final : public tobrin::resample::MachineSource {
 public:
  NoteAfterSilence(int64_t start, std::vector<float> note) : start_(start), note_(std::move(note)) {}
  int64_t NextChangeTime() const override { return kNoChange; }
  void ApplyNextChange() override {}
  void RenderSamples(float* out, uint32_t count) override {
    for (uint32_t n = 0; n < count; ++n, ++position_) {
      const int64_t at = position_ - start_;
      out[n] = at >= 0 && at < static_cast<int64_t>(note_.size()) ? note_[static_cast<std::size_t>(at)] : 0.0f;
    }
  }
  bool Stopped() const override { return false; }

 private:
  int64_t start_;
  std::vector<float> note_;
  int64_t position_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s RATE START FIRST COUNT IN.f32 OUT.f32\n", argv[0]);
    return 2;
  }
  const double rate = std::strtod(argv[1], nullptr);
  const int64_t start = std::strtoll(argv[2], nullptr, 10);
  const int64_t first = std::strtoll(argv[3], nullptr, 10);
  const int64_t count = std::strtoll(argv[4], nullptr, 10);
  std::ifstream in(argv[5], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in || start < 0 || first < 0 || count < 0 || bytes.size() % sizeof(float) != 0) {
    std::fprintf(stderr, "%s: bad arguments or unreadable %s\n", argv[0], argv[5]);
    return 2;
  }
  std::vector<float> note(bytes.size() / sizeof(float));
  for (std::size_t i = 0; i < note.size(); ++i) std::memcpy(&note[i], bytes.data() + i * sizeof(float), sizeof(float));
  NoteAfterSilence source(start, std::move(note));
  auto converter = tobrin::resample::MachineRateConverter::Create(rate, 1, source, false);
  if (!converter) {
    std::fprintf(stderr, "%s: the converter refuses %s Hz\n", argv[0], argv[1]);
    return 1;
  }
  std::vector<float> frames(static_cast<std::size_t>(first + count));
  for (std::size_t done = 0; done < frames.size();) {
    const auto piece = static_cast<uint32_t>(std::min<std::size_t>(frames.size() - done, 1024));
    converter->Render(frames.data() + done, piece);
    done += piece;
  }
  std::ofstream out(argv[6], std::ios::binary);
  out.write(reinterpret_cast<const char*>(frames.data() + first), static_cast<std::streamsize>(count) * static_cast<std::streamsize>(sizeof(float)));
  return out ? 0 : 1;
}
