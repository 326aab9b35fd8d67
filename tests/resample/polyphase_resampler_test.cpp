// The resampler against a plain model that reads and writes one sample at a
// time (the reading pattern it promises, with the same taps and the same
// order of sums): bit for bit on the portable, the baseline (SSE2) and the
// fastest (AVX) path, for several ratios and channel counts, however input
// and output are cut into calls. Then its sound against the ideal one, and
// the setups it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "resample/machine_rate_converter.h"
#include "resample/polyphase_resampler.h"
#include "resample/windowed_sinc.h"

namespace tobrin::resample {
namespace {

constexpr FilterShape kShape = kFixedFilter;

// The literal reading rule: before an output, read the samples it still
// needs; after it, move the window on by the whole samples its phase
// passed.
class ModelResampler {
 public:
  ModelResampler(unsigned inputRate, unsigned outputRate, unsigned channels, unsigned taps)
      : channels_(channels), taps_(taps), window_(channels), pending_(taps) {
    const unsigned common = std::gcd(inputRate, outputRate);
    phases_ = outputRate / common;
    step_ = inputRate / common;
    rows_.resize(static_cast<std::size_t>(phases_) * taps);
    FillPolyphaseRows(FilterShape{taps, kShape.cutoff, kShape.beta},
                      std::min(1.0, static_cast<double>(outputRate) / inputRate), phases_, rows_.data());
  }

  void Process(const float*& in, unsigned& inCount, float*& out, unsigned& outCount) {
    while (outCount > 0) {
      if (pending_ > 0) {
        if (inCount == 0) break;
        for (unsigned c = 0; c < channels_; ++c) window_[c].push_back(in != nullptr ? in[c] : 0.0f);
        if (in != nullptr) in += channels_;
        --inCount;
        --pending_;
        continue;
      }
      for (unsigned c = 0; c < channels_; ++c)
        if (out != nullptr) out[c] = Dot(window_[c].data() + start_, rows_.data() + phase_ * taps_);
      if (out != nullptr) out += channels_;
      --outCount;
      phase_ += step_;
      pending_ = phase_ / phases_;
      phase_ %= phases_;
      start_ += pending_;
    }
  }

 private:
  // Eight partial sums over the taps in turn, then pairwise.
  float Dot(const float* x, const float* c) const {
    float p[8] = {};
    for (unsigned k = 0; k < taps_; ++k) p[k % 8] = k < 8 ? x[k] * c[k] : p[k % 8] + x[k] * c[k];
    return ((p[0] + p[4]) + (p[2] + p[6])) + ((p[1] + p[5]) + (p[3] + p[7]));
  }

  unsigned channels_, taps_, phases_ = 1, step_ = 1;
  std::vector<float> rows_;
  std::vector<std::vector<float>> window_;
  std::size_t start_ = 0;
  unsigned pending_;
  unsigned phase_ = 0;
};

struct Ratio {
  unsigned outputRate;
  unsigned channels;
};

class AgainstTheModel : public ::testing::TestWithParam<Ratio> {};

TEST_P(AgainstTheModel, SameBitsAndSameReadingForEveryCutAndPath) {
  const Ratio ratio = GetParam();
  const unsigned channels = ratio.channels;
  std::mt19937 random(ratio.outputRate + channels);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  const std::size_t frames = 9000;
  std::vector<float> input(frames * channels);
  for (float& s : input) s = sample(random);
  // A stretch of zeros read from a null pointer, as converters feed silence.
  const std::size_t zerosFrom = 5000, zerosTo = 6000;

  // Input and output calls of these sizes in turn; 0 asks for all that is left.
  const std::vector<std::vector<unsigned>> cuts = {{1}, {7, 3}, {256, 1000}, {1000, 17}, {0, 0}, {33, 1, 2, 511}};
  for (const DotPath path : {DotPath::kPortable, DotPath::kBaseline, DotPath::kFastest}) {
    for (const auto& cut : cuts) {
      SCOPED_TRACE("path " + std::to_string(static_cast<int>(path)) + ", first cut " + std::to_string(cut[0]));
      PolyphaseResampler resampler;
      ASSERT_TRUE(resampler.Setup(44100, ratio.outputRate, channels, kShape, path));
      ModelResampler model(44100, ratio.outputRate, channels, resampler.inpsize());
      std::vector<float> got(frames * 5 * channels, 7.0f), expected(frames * 5 * channels, 7.0f);
      std::size_t read = 0, written = 0;
      for (std::size_t call = 0; read < frames; ++call) {
        const unsigned inWanted = cut[call % cut.size()], outWanted = cut[(call + 1) % cut.size()];
        auto inCount = static_cast<unsigned>(inWanted == 0 ? frames - read : std::min<std::size_t>(inWanted, frames - read));
        const bool zeros = read >= zerosFrom && read < zerosTo;
        if (zeros) inCount = static_cast<unsigned>(std::min<std::size_t>(inCount, zerosTo - read));
        const unsigned outCount = outWanted == 0 ? 4000 : outWanted;
        const float* in = zeros ? nullptr : input.data() + read * channels;
        // Every third call discards its output, as a converter catching up does.
        const bool discard = call % 3 == 2;
        resampler.inp_data = in;
        resampler.inp_count = inCount;
        resampler.out_data = discard ? nullptr : got.data() + written * channels;
        resampler.out_count = outCount;
        resampler.process();
        const float* modelIn = in;
        unsigned modelInCount = inCount, modelOutCount = outCount;
        float* modelOut = discard ? nullptr : expected.data() + written * channels;
        model.Process(modelIn, modelInCount, modelOut, modelOutCount);
        ASSERT_EQ(resampler.inp_count, modelInCount) << "call " << call;
        ASSERT_EQ(resampler.out_count, modelOutCount) << "call " << call;
        if (!zeros) {
          ASSERT_EQ(resampler.inp_data, modelIn) << "call " << call;
        }
        if (!discard) {
          ASSERT_EQ(resampler.out_data - got.data(), modelOut - expected.data()) << "call " << call;
        }
        read += inCount - resampler.inp_count;
        written += outCount - resampler.out_count;
      }
      ASSERT_GT(written, frames * ratio.outputRate / 44100 / 2);
      for (std::size_t i = 0; i < written * channels; ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, AgainstTheModel,
                         ::testing::Values(Ratio{48000, 1}, Ratio{96000, 1}, Ratio{88200, 2}, Ratio{192000, 1},
                                           Ratio{22050, 1}, Ratio{32000, 1}, Ratio{48000, 18}),
                         [](const auto& ratioInfo) {
                           return std::to_string(ratioInfo.param.outputRate) + "Hz_" + std::to_string(ratioInfo.param.channels) + "ch";
                         });

// What a channel of the silent-channel cases carries.
enum class Carries { kSilence, kNoise, kBursts, kNegativeZeros };

std::vector<float> ChannelInput(Carries carries, std::size_t frames, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> out(frames, 0.0f);
  for (std::size_t i = 0; i < frames; ++i) {
    switch (carries) {
      case Carries::kSilence: break;
      case Carries::kNoise: out[i] = sample(random); break;
      // Sound, then silences longer and shorter than the window.
      case Carries::kBursts: out[i] = (i / 300) % 3 == 0 || (i % 1000) == 500 ? sample(random) : 0.0f; break;
      // -0.0 is not the silence the shortcut takes: its products keep their sign.
      case Carries::kNegativeZeros: out[i] = i < frames / 2 ? -0.0f : (i % 700 == 0 ? 1e-30f : 0.0f); break;
    }
  }
  return out;
}

// How Convert hands the resampler its input and takes its output.
enum class Form {
  kInterleaved,
  kPlanar,
  kPlanarNullForZeros,  // planar, a null pointer for a call's samples that are all +0.0
};

bool AllPositiveZeros(const float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &samples[i], sizeof bits);
    if (bits != 0) return false;
  }
  return true;
}

// Runs `resampler` over the planar `input` in calls of `cut` frames in and
// out, in `form`, and returns the interleaved output.
std::vector<float> Convert(PolyphaseResampler& resampler, const std::vector<std::vector<float>>& input, unsigned cut,
                           Form form) {
  const bool planar = form != Form::kInterleaved;
  const auto channels = static_cast<unsigned>(input.size());
  const std::size_t frames = input[0].size();
  std::vector<float> interleaved(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c) interleaved[i * channels + c] = input[c][i];
  std::vector<float> out(frames * 5 * channels, 7.0f);
  std::vector<std::vector<float>> planes(channels, std::vector<float>(frames * 5, 7.0f));
  std::size_t read = 0, written = 0;
  while (read < frames) {
    const auto inCount = static_cast<unsigned>(std::min<std::size_t>(cut, frames - read));
    resampler.inp_count = inCount;
    resampler.out_count = cut;
    std::vector<const float*> from(channels);
    std::vector<float*> to(channels);
    for (unsigned c = 0; c < channels; ++c) {
      from[c] = input[c].data() + read;
      if (form == Form::kPlanarNullForZeros && AllPositiveZeros(from[c], inCount)) from[c] = nullptr;
      to[c] = planes[c].data() + written;
    }
    if (planar) {
      resampler.inp_channels = from.data();
      resampler.inp_offset = 0;
      resampler.out_channels = to.data();
      resampler.out_offset = 0;
    } else {
      resampler.inp_data = interleaved.data() + read * channels;
      resampler.out_data = out.data() + written * channels;
    }
    resampler.process();
    read += inCount - resampler.inp_count;
    written += cut - resampler.out_count;
  }
  out.resize(written * channels);
  if (planar)
    for (std::size_t i = 0; i < written; ++i)
      for (unsigned c = 0; c < channels; ++c) out[i * channels + c] = planes[c][i];
  return out;
}

void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(float)), 0) << "sample " << i << ": " << got[i] << " against " << expected[i];
}

TEST(PolyphaseResamplerSilentChannels, SameBitsAsFilteringEveryChannel) {
  const std::vector<std::vector<Carries>> layouts = {
      {Carries::kSilence},
      {Carries::kNoise, Carries::kSilence, Carries::kSilence},
      {Carries::kBursts, Carries::kNoise, Carries::kSilence, Carries::kBursts},
      {Carries::kNegativeZeros, Carries::kBursts},
  };
  const std::size_t frames = 6000;
  for (const unsigned rate : {48000u, 96000u, 22050u, 192000u, 32000u}) {
    for (const unsigned cut : {1u, 17u, 256u, 1000u}) {
      for (std::size_t l = 0; l < layouts.size(); ++l) {
        for (const Form form : {Form::kInterleaved, Form::kPlanar, Form::kPlanarNullForZeros}) {
          SCOPED_TRACE(std::to_string(rate) + " Hz, cut " + std::to_string(cut) + ", layout " + std::to_string(l) +
                       ", form " + std::to_string(static_cast<int>(form)));
          std::vector<std::vector<float>> input;
          for (std::size_t c = 0; c < layouts[l].size(); ++c)
            input.push_back(ChannelInput(layouts[l][c], frames, static_cast<unsigned>(rate + c)));
          const auto channels = static_cast<unsigned>(input.size());
          PolyphaseResampler skipping, full;
          ASSERT_TRUE(skipping.Setup(44100, rate, channels, kShape));
          ASSERT_TRUE(full.Setup(44100, rate, channels, kShape, DotPath::kPortable));
          full.SkipSilentChannels(false);
          ExpectSameBits(Convert(skipping, input, cut, form), Convert(full, input, cut, Form::kInterleaved));
        }
      }
    }
  }
}

// Many channels are converted side by side where the path can: each must
// come out exactly as converting it alone does, for every count of channels
// (groups and their remainders), with channels sounding, silent, and
// falling silent and waking within a call, in every form of input.
TEST(PolyphaseResamplerManyChannels, EachChannelAsConvertedAlone) {
  const std::size_t frames = 3000;
  constexpr unsigned kMostChannels = 18;
  static constexpr Carries kCycle[] = {Carries::kNoise, Carries::kBursts, Carries::kSilence, Carries::kNoise,
                                       Carries::kNegativeZeros, Carries::kBursts, Carries::kNoise};
  for (const unsigned rate : {48000u, 96000u, 22050u, 88200u}) {
    std::vector<std::vector<float>> all;
    std::vector<std::vector<float>> alone;
    for (unsigned c = 0; c < kMostChannels; ++c) {
      all.push_back(ChannelInput(kCycle[c % std::size(kCycle)], frames, rate * 31 + c));
      PolyphaseResampler single;
      ASSERT_TRUE(single.Setup(44100, rate, 1, kShape));
      alone.push_back(Convert(single, {all.back()}, 256, Form::kInterleaved));
    }
    for (const unsigned channels : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 16u, 17u, 18u}) {
      const std::vector<std::vector<float>> input(all.begin(), all.begin() + channels);
      for (const unsigned cut : {1u, 17u, 256u, 1000u}) {
        for (const Form form : {Form::kInterleaved, Form::kPlanar, Form::kPlanarNullForZeros}) {
          SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels, cut " +
                       std::to_string(cut) + ", form " + std::to_string(static_cast<int>(form)));
          PolyphaseResampler together;
          ASSERT_TRUE(together.Setup(44100, rate, channels, kShape));
          const std::vector<float> got = Convert(together, input, cut, form);
          // The calls' cut decides only where the last output falls.
          const std::size_t outputs = std::min(got.size() / channels, alone[0].size());
          ASSERT_GT(outputs, frames * rate / 44100 * 9 / 10);
          for (unsigned c = 0; c < channels; ++c) {
            std::vector<float> channel(outputs);
            for (std::size_t i = 0; i < outputs; ++i) channel[i] = got[i * channels + c];
            SCOPED_TRACE("channel " + std::to_string(c));
            ExpectSameBits(channel, std::vector<float>(alone[c].begin(), alone[c].begin() + static_cast<std::ptrdiff_t>(outputs)));
          }
        }
      }
    }
  }
}

// An inactive channel is neither read nor written; active again, it starts
// from zeros, as a channel fed zeros meanwhile would; the others never change.
TEST(PolyphaseResamplerSilentChannels, InactiveChannelsAreLeftAloneAndWakeFromZeros) {
  const std::size_t frames = 3000;
  std::vector<std::vector<float>> input = {ChannelInput(Carries::kNoise, frames, 1), ChannelInput(Carries::kNoise, frames, 2)};
  std::vector<std::vector<float>> zeroed = input;
  std::fill(zeroed[1].begin(), zeroed[1].begin() + 2000, 0.0f);  // what the inactive stretch amounts to
  PolyphaseResampler resampler, reference;
  ASSERT_TRUE(resampler.Setup(44100, 48000, 2, kShape));
  ASSERT_TRUE(reference.Setup(44100, 48000, 2, kShape));
  const std::vector<float> expected = Convert(reference, zeroed, 100, Form::kInterleaved);
  std::vector<float> got;
  resampler.SetActiveChannels(1u);
  std::vector<std::vector<float>> first = {std::vector<float>(input[0].begin(), input[0].begin() + 2000),
                                           std::vector<float>(input[1].begin(), input[1].begin() + 2000)};
  got = Convert(resampler, first, 100, Form::kInterleaved);
  for (std::size_t i = 1; i < got.size(); i += 2) ASSERT_EQ(got[i], 7.0f) << "frame " << i / 2;
  for (std::size_t i = 0; i < got.size(); i += 2) ASSERT_EQ(got[i], expected[i]) << "frame " << i / 2;
  resampler.SetActiveChannels(3u);
  std::vector<std::vector<float>> rest = {std::vector<float>(input[0].begin() + 2000, input[0].end()),
                                          std::vector<float>(input[1].begin() + 2000, input[1].end())};
  const std::vector<float> after = Convert(resampler, rest, 100, Form::kInterleaved);
  const std::size_t done = got.size();
  ASSERT_LE(done + after.size(), expected.size());
  ExpectSameBits(after, std::vector<float>(expected.begin() + static_cast<std::ptrdiff_t>(done),
                                           expected.begin() + static_cast<std::ptrdiff_t>(done + after.size())));
}

// Output frame n stands for machine time n / ratio, at unit gain: a 1 kHz
// sine comes out as the same sine sampled at the output rate.
// A second of a sine, as a machine with no changes would render it.
class SineSource final : public MachineSource {
 public:
  explicit SineSource(double hz) : hz_(hz) {}
  int64_t NextChangeTime() const override { return kNoChange; }
  void ApplyNextChange() override {}
  void RenderSamples(float* out, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i, ++position_)
      out[i] = position_ < 44100 ? static_cast<float>(std::sin(2.0 * M_PI * hz_ * static_cast<double>(position_) / 44100.0)) : 0.0f;
  }
  bool Stopped() const override { return false; }

 private:
  double hz_;
  int64_t position_ = 0;
};

TEST(MachineRateConverter, ASineComesOutAsTheSameSineAtTheOutputRate) {
  // 47999 Hz has no short common period with 44100 Hz: the variable ratio.
  for (const double rate : {48000.0, 96000.0, 88200.0, 192000.0, 32000.0, 22050.0, 47999.0, 48000.5}) {
    SCOPED_TRACE(rate);
    constexpr double kHz = 1000.0;
    SineSource source(kHz);
    auto converter = MachineRateConverter::Create(rate, 1, source, false);
    ASSERT_NE(converter, nullptr);
    std::vector<float> output(static_cast<std::size_t>(rate) / 2);
    // In uneven pieces, as hosts ask.
    for (std::size_t at = 0; at < output.size();) {
      const auto count = static_cast<uint32_t>(std::min<std::size_t>(output.size() - at, 1 + at % 700));
      converter->Render(output.data() + at, count);
      at += count;
    }
    double worst = 0.0;
    // From where the window holds only the sine.
    for (std::size_t n = static_cast<std::size_t>(rate / 100); n < output.size(); ++n) {
      const double ideal = std::sin(2.0 * M_PI * kHz * static_cast<double>(n) / rate);
      worst = std::max(worst, std::fabs(output[n] - ideal));
    }
    EXPECT_LT(worst, rate == std::floor(rate) && rate != 47999.0 ? 3e-5 : 1e-3)
        << "worst error " << 20.0 * std::log10(worst) << " dB";
  }
}

TEST(PolyphaseResampler, RefusesWhatItCannotBuild) {
  struct Case {
    unsigned inputRate, outputRate, channels, taps;
  };
  for (const Case& c : {Case{44100, 47999, 1, 32}, Case{44100, 48000, 0, 32}, Case{44100, 48000, 1, 12}, Case{44100, 48000, 1, 0},
                        Case{0, 48000, 1, 32}, Case{44100, 0, 1, 32}}) {
    PolyphaseResampler resampler;
    EXPECT_FALSE(resampler.Setup(c.inputRate, c.outputRate, c.channels, FilterShape{c.taps, 0.98, 9.5}))
        << c.inputRate << " -> " << c.outputRate << ", " << c.channels << " channels, " << c.taps << " taps";
    EXPECT_EQ(resampler.process(), 1);  // unusable, and says so
  }
  SineSource source(1000.0);
  for (const double rate : {0.0, 999.0, 1536001.0, std::nan(""), HUGE_VAL})
    EXPECT_EQ(MachineRateConverter::Create(rate, 1, source, false), nullptr) << rate;
  EXPECT_EQ(MachineRateConverter::Create(48000.0, 0, source, false), nullptr);
}

}  // namespace
}  // namespace tobrin::resample
