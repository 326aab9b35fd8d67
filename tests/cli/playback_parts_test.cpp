// The parts of real-time playback on their own: the lock-free ring between
// the render thread and the audio callback, and the resampler behind its
// interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "cli/sample_ring.h"
#include "cli/stream_resampler.h"

namespace tobrin_test {
namespace {

// Two threads, pushes and pops of ragged sizes: every sample arrives once,
// in order, and the ring never holds more than its capacity.
TEST(PlaybackThreads, RingPassesEverySampleInOrder) {
  tobrin::cli::SampleRing ring(1000);
  ASSERT_EQ(ring.Capacity(), 1024u);
  constexpr std::size_t kTotal = 2000000;
  std::thread producer([&] {
    std::vector<float> chunk(333);
    std::size_t next = 0;
    while (next < kTotal) {
      const std::size_t n = std::min(chunk.size(), kTotal - next);
      for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<float>((next + i) % 1000003);
      std::size_t done = 0;
      while (done < n) done += ring.Push(chunk.data() + done, n - done);
      next += n;
    }
  });
  std::vector<float> out(257);
  std::size_t received = 0;
  bool inOrder = true;
  while (received < kTotal) {
    EXPECT_LE(ring.Available(), ring.Capacity());
    const std::size_t got = ring.Pop(out.data(), out.size());
    for (std::size_t i = 0; i < got; ++i) inOrder = inOrder && out[i] == static_cast<float>((received + i) % 1000003);
    received += got;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.Available(), 0u);
}

struct RateCase {
  double rate;
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.rate << " Hz"; }

class Resampler : public testing::TestWithParam<RateCase> {};

// A 1 kHz sine stays 1 kHz at the device's rate, and a second stays a
// second (within the converter's delay).
TEST_P(Resampler, KeepsPitchAndLength) {
  const double rate = GetParam().rate;
  auto resampler = tobrin::cli::MakeStreamResampler(rate);
  std::vector<float> in(44100), out;
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 44100.0));
  for (std::size_t at = 0; at < in.size(); at += 256)
    resampler->Convert(in.data() + at, static_cast<int32_t>(std::min<std::size_t>(256, in.size() - at)), false, out);
  resampler->Convert(nullptr, 0, true, out);
  // Every frame up to the end of the second, no more: exactly the rate.
  EXPECT_EQ(out.size(), static_cast<std::size_t>(rate));
  // However the input is cut, the same frames.
  auto whole = tobrin::cli::MakeStreamResampler(rate);
  std::vector<float> once;
  whole->Convert(in.data(), static_cast<int32_t>(in.size()), true, once);
  EXPECT_EQ(once, out);
  // Upward zero crossings in the settled middle: 1000 per second.
  int crossings = 0;
  const auto from = static_cast<std::size_t>(rate * 0.25), to = static_cast<std::size_t>(rate * 0.75);
  for (std::size_t i = from; i < to; ++i) crossings += out[i - 1] < 0.0f && out[i] >= 0.0f ? 1 : 0;
  EXPECT_NEAR(crossings, 500, 1) << rate;
}

// A stream of n machine samples becomes exactly the frames before its end,
// ceil(n x 48000 / 44100), with nothing left over.
TEST(ResamplerLength, EndsOnTheFrameAfterTheInput) {
  struct Case {
    int32_t samples;
    std::size_t frames;
  };
  for (const Case& c : {Case{1, 2}, Case{147, 160}, Case{1000, 1089}, Case{44100, 48000}, Case{441000, 480000}}) {
    auto resampler = tobrin::cli::MakeStreamResampler(48000.0);
    std::vector<float> in(static_cast<std::size_t>(c.samples), 0.25f), out;
    resampler->Convert(in.data(), c.samples, true, out);
    EXPECT_EQ(out.size(), c.frames) << c.samples << " samples";
  }
}

// 47999 Hz has no short common period with 44100 Hz: the variable-ratio converter.
INSTANTIATE_TEST_SUITE_P(Rates, Resampler, testing::Values(RateCase{22050}, RateCase{47999}, RateCase{48000}, RateCase{96000}),
                         [](const testing::TestParamInfo<RateCase>& p) { return std::to_string(static_cast<int>(p.param.rate)); });

}  // namespace
}  // namespace tobrin_test
