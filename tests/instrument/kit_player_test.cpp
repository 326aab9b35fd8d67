// The kit player renders its sounding pads together (side by side in vector
// lanes where the engine can); it must sound exactly as rendering each pad
// one by one: a 16-pad kit of kicks and toms (the voices that share lanes),
// three-oscillator pads in every use of oscillator 3 and noise, played with
// random notes, retriggers, choke groups cutting pads mid-run, a new kit
// installed while pads sound, All Sound Off, and runs of many sizes. Every
// output, connected or not, is compared bit for bit, on each render path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/cpu_features.h"
#include "instrument/kit_player.h"
#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace tobrin::instrument {
namespace {

using Changes = std::initializer_list<std::pair<std::size_t, uint32_t>>;

std::size_t Field(std::size_t oscillator, GroupField field) { return GroupParameterIndex(oscillator, field); }

ParameterBlock PadValues(Changes changes) {
  ParameterBlock block{};
  ClearParameterBlock(block);
  for (std::size_t i = 1; i < kParameterCount; ++i)
    WriteParameter(block, i, static_cast<uint32_t>(kParameters[i].defaultValue));
  for (const auto& [index, value] : changes) WriteParameter(block, index, value);
  return block;
}

// 16 pads on notes 36..51: ten kicks and toms (two choke groups among
// them), a pad for each use of oscillator 3, two noise pads. `variant`
// shifts the pitches, for a second kit.
KitData Kit(uint32_t variant) {
  using GF = GroupField;
  KitData kit;
  kit.padCount = 16;
  for (std::size_t p = 0; p < 16; ++p) {
    KitPadData& pad = kit.pads[p];
    pad.note = static_cast<uint8_t>(36 + p);
    pad.levelDb = p % 3 == 0 ? -6.0f : 0.0f;
    pad.pan = static_cast<float>(p % 5) * 0.4f - 0.8f;
    const auto pitch = static_cast<uint32_t>(60 + 37 * p + 11 * variant);
    if (p < 10) {
      pad.values = PadValues({{Field(1, GF::StartFrequency), pitch}, {Field(1, GF::FadeLength), 8 + 3 * p}});
      pad.chokeGroup = p < 3 ? 0 : (p < 5 ? 1 : -1);
    } else if (p < 14) {
      pad.values = PadValues({{Field(1, GF::StartFrequency), pitch},
                              {Field(2, GF::Amplitude), 200},
                              {Field(3, GF::Amplitude), 150},
                              {Field(2, GF::FadeLength), 12},
                              {Field(3, GF::FadeLength), 9},
                              {kF3ModeIndex, static_cast<uint32_t>(p - 10)}});
    } else {
      pad.values = PadValues({{kF1WaveIndex, static_cast<uint32_t>(p - 13)}, {Field(1, GF::FadeLength), 10}});
      pad.chokeGroup = 1;
    }
  }
  return kit;
}

// The same kit played on two players, one rendering its pads together and
// one rendering them one by one.
class Duet {
 public:
  explicit Duet(uint32_t seed) : random_(seed) {
    for (auto& player : players_) {
      player = KitPlayer::Create();
      player->Activate();
      player->Install(Kit(0));
    }
    for (std::size_t p = 0; p < kKitPads; ++p) mix_[p] = MixFor(p % 3 == 0 ? -6.0f : 0.0f, 0.3f);
  }

  // Plays `runs` runs with events before each; returns the first
  // disagreement, or an empty text.
  std::string Play(int runs) {
    static constexpr uint32_t kSizes[] = {1, 2, 7, 64, 255, 256, 257, 600, 1500};
    for (int run = 0; run < runs; ++run) {
      Events();
      const uint32_t count = kSizes[Uniform(0, static_cast<uint32_t>(std::size(kSizes) - 1))];
      const std::string difference = Render(Uniform(0, 3), count);
      if (!difference.empty()) return "run " + std::to_string(run) + " of " + std::to_string(count) + ": " + difference;
    }
    return "";
  }

 private:
  uint32_t Uniform(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random_); }

  void Events() {
    const uint32_t notes = Uniform(0, 3);
    for (uint32_t i = 0; i < notes; ++i) {
      const auto note = static_cast<uint8_t>(Uniform(36, 52));  // 52 has no pad
      const auto velocity = static_cast<uint8_t>(Uniform(1, 127));
      for (auto& player : players_) player->NoteOn(note, velocity);
    }
    const uint32_t choice = Uniform(0, 99);
    if (choice < 3) {
      const KitData kit = Kit(Uniform(0, 3));
      for (auto& player : players_) player->Install(kit);
    } else if (choice < 4) {
      for (auto& player : players_) player->SilenceAll();
    }
  }

  std::string Render(uint32_t offset, uint32_t count) {
    const std::size_t frames = offset + count + 1;
    std::array<std::vector<float>, 2> left, right;
    std::array<std::array<std::vector<float>, kKitPads>, 2> pads;
    for (std::size_t which = 0; which < 2; ++which) {
      left[which].assign(frames, -3.0f);
      right[which].assign(frames, -3.0f);
      KitOutputs outputs;
      outputs.left = left[which].data();
      outputs.right = right[which].data();
      for (std::size_t p = 0; p < kKitPads; ++p) {
        if (p % 4 == 3) continue;  // unconnected: the player's own scratch
        pads[which][p].assign(frames, -3.0f);
        outputs.pads[p] = pads[which][p].data();
      }
      AllowVoiceLanesForTesting(which == 0);
      players_[which]->Render(outputs, offset, count, mix_);
    }
    AllowVoiceLanesForTesting(true);
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    };
    if (!same(left[0], left[1])) return "left differs";
    if (!same(right[0], right[1])) return "right differs";
    for (std::size_t p = 0; p < kKitPads; ++p)
      if (!same(pads[0][p], pads[1][p])) return "pad " + std::to_string(p) + " differs";
    if (players_[0]->Silent() != players_[1]->Silent()) return "Silent differs";
    return "";
  }

  std::mt19937 random_;
  std::array<std::unique_ptr<KitPlayer>, 2> players_;  // together, one by one
  std::array<PadMix, kKitPads> mix_;
};

class KitPlayerLanes : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AllowRenderAvx2ForTesting(GetParam()); }
  void TearDown() override {
    AllowRenderAvx2ForTesting(true);
    AllowVoiceLanesForTesting(true);
  }
};

TEST_P(KitPlayerLanes, SoundsAsRenderingEachPadOneByOne) {
  for (uint32_t seed = 1; seed <= 8; ++seed) EXPECT_EQ(Duet(seed).Play(300), "") << "seed " << seed;
}

TEST_P(KitPlayerLanes, PadOutputsSharingOneBufferLeaveTheMixAlone) {
  // Hosts may give every pad output one buffer: the stereo mix must be the
  // one with a buffer per pad, and the shared buffer holds the last pad's.
  std::array<std::unique_ptr<KitPlayer>, 2> players;
  for (auto& player : players) {
    player = KitPlayer::Create();
    player->Activate();
    player->Install(Kit(0));
  }
  std::array<PadMix, kKitPads> mix;
  mix.fill(MixFor(0.0f, 0.0f));
  constexpr uint32_t kRun = 300;
  std::array<std::vector<float>, 2> left, right;
  std::array<std::vector<float>, kKitPads> own;
  std::vector<float> shared(kRun);
  for (int run = 0; run < 40; ++run) {
    for (uint8_t note = 36; note < 52; ++note)
      if (run % 10 == note % 10)
        for (auto& player : players) player->NoteOn(note, 100);
    for (std::size_t which = 0; which < 2; ++which) {
      left[which].assign(kRun, 0.0f);
      right[which].assign(kRun, 0.0f);
      KitOutputs outputs;
      outputs.left = left[which].data();
      outputs.right = right[which].data();
      for (std::size_t p = 0; p < kKitPads; ++p) {
        if (which == 0) own[p].assign(kRun, 0.0f);
        outputs.pads[p] = which == 0 ? own[p].data() : shared.data();
      }
      players[which]->Render(outputs, 0, kRun, mix);
    }
    ASSERT_EQ(std::memcmp(left[0].data(), left[1].data(), kRun * sizeof(float)), 0) << "run " << run;
    ASSERT_EQ(std::memcmp(right[0].data(), right[1].data(), kRun * sizeof(float)), 0) << "run " << run;
    ASSERT_EQ(std::memcmp(shared.data(), own[kKitPads - 1].data(), kRun * sizeof(float)), 0) << "run " << run;
  }
}

// How a render's outputs share buffers, as hosts may hand them.
enum class Layout { kSeparate, kPadsShareOneBuffer, kLeftIsRight, kPadIsLeft };

// The mix as its steps are written: for each pad that sounds, in pad order,
// its samples to its output, then added into left and right with the pan
// law's factors, on whatever buffers the layout shares.
void LiteralMix(const std::array<std::vector<float>, kKitPads>& padSamples, const std::array<PadMix, kKitPads>& mix,
                const KitOutputs& outputs, uint32_t count) {
  std::fill(outputs.left, outputs.left + count, 0.0f);
  std::fill(outputs.right, outputs.right + count, 0.0f);
  for (std::size_t p = 0; p < kKitPads; ++p) {
    const std::vector<float>& samples = padSamples[p];
    const bool sounds = std::any_of(samples.begin(), samples.end(), [](float x) { return x != 0.0f; });
    if (!sounds) {
      std::fill(outputs.pads[p], outputs.pads[p] + count, 0.0f);
      continue;
    }
    std::copy(samples.begin(), samples.end(), outputs.pads[p]);
    for (uint32_t i = 0; i < count; ++i) outputs.left[i] += static_cast<float>(static_cast<double>(samples[i]) * mix[p].left);
    for (uint32_t i = 0; i < count; ++i) outputs.right[i] += static_cast<float>(static_cast<double>(samples[i]) * mix[p].right);
  }
}

TEST_P(KitPlayerLanes, TheMixIsThePadsSummedInPadOrderOnEveryBufferLayout) {
  // One player renders with a buffer per output (its pad outputs are the
  // pads' samples); the other with the layout under test, whose outputs
  // must be what the mix's steps give on that layout. Levels, pans and run
  // sizes vary; choke groups fade pads out mid-run. (The sign of a zero
  // is not compared: a pad that sounds may give an exact zero.) A third
  // player at 0 dB gives the machines' samples × 2^-15, which each pad
  // outside the choke groups (never fading here) scales by its gain.
  for (const Layout layout : {Layout::kSeparate, Layout::kPadsShareOneBuffer, Layout::kLeftIsRight, Layout::kPadIsLeft}) {
    std::array<std::unique_ptr<KitPlayer>, 3> players;  // reference, layout, 0 dB
    for (auto& player : players) {
      player = KitPlayer::Create();
      player->Activate();
      player->Install(Kit(1));
    }
    std::array<PadMix, kKitPads> mix, unity;
    for (std::size_t p = 0; p < kKitPads; ++p) {
      mix[p] = MixFor(static_cast<float>(p % 7) * 1.7f - 9.0f, static_cast<float>(p % 5) * 0.45f - 0.9f);
      unity[p] = MixFor(0.0f, 0.0f);
    }
    std::mt19937 random(static_cast<uint32_t>(layout) + 11);
    static constexpr uint32_t kSizes[] = {1, 3, 8, 31, 256, 257, 700};
    for (int run = 0; run < 120; ++run) {
      for (int note = 0; note < 3; ++note) {
        const auto key = static_cast<uint8_t>(36 + random() % 16);
        const auto velocity = static_cast<uint8_t>(1 + random() % 127);
        for (auto& player : players) player->NoteOn(key, velocity);
      }
      const uint32_t count = kSizes[random() % std::size(kSizes)];
      std::vector<float> refLeft(count), refRight(count);
      std::array<std::vector<float>, kKitPads> padSamples;
      KitOutputs reference;
      reference.left = refLeft.data();
      reference.right = refRight.data();
      for (std::size_t p = 0; p < kKitPads; ++p) {
        padSamples[p].assign(count, 0.0f);
        reference.pads[p] = padSamples[p].data();
      }
      players[0]->Render(reference, 0, count, mix);
      std::array<std::vector<float>, kKitPads> unitySamples = padSamples;
      for (std::size_t p = 0; p < kKitPads; ++p) reference.pads[p] = unitySamples[p].data();
      players[2]->Render(reference, 0, count, unity);
      for (std::size_t p = 5; p < 14; ++p)
        for (uint32_t i = 0; i < count; ++i)
          ASSERT_EQ(padSamples[p][i], static_cast<float>(static_cast<double>(unitySamples[p][i]) * mix[p].gain))
              << "pad " << p << ", run " << run << ", frame " << i;

      // The layout's buffers, twice: one for the player, one for the model.
      std::array<std::array<std::vector<float>, kKitPads + 2>, 2> buffers;
      std::array<KitOutputs, 2> outputs;
      for (std::size_t which = 0; which < 2; ++which) {
        for (auto& buffer : buffers[which]) buffer.assign(count, -5.0f);
        KitOutputs& out = outputs[which];
        out.left = buffers[which][0].data();
        out.right = layout == Layout::kLeftIsRight ? out.left : buffers[which][1].data();
        for (std::size_t p = 0; p < kKitPads; ++p) {
          out.pads[p] = buffers[which][2 + p].data();
          if (layout == Layout::kPadsShareOneBuffer) out.pads[p] = buffers[which][2].data();
          if (layout == Layout::kPadIsLeft && p == 5) out.pads[p] = out.left;
        }
      }
      players[1]->Render(outputs[0], 0, count, mix);
      LiteralMix(padSamples, mix, outputs[1], count);
      for (std::size_t b = 0; b < kKitPads + 2; ++b)
        for (uint32_t i = 0; i < count; ++i)
          ASSERT_EQ(buffers[0][b][i], buffers[1][b][i])
              << "layout " << static_cast<int>(layout) << ", run " << run << ", buffer " << b << ", frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, KitPlayerLanes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& path) {
                           return std::string(path.param ? "Detected" : "Baseline");
                         });

}  // namespace
}  // namespace tobrin::instrument
