// Kit pads in the sequencer: level, choke fades, and patterns that play a kit.
#include <gtest/gtest.h>

#include <memory>

#include "document/kit_file.h"
#include "instrument/pad_voice.h"
#include "document/pattern_file.h"

namespace tobrin::document {
namespace {

using tobrin::instrument::ChokeGroup;
using tobrin::instrument::kChokeFadeSamples;
using tobrin::instrument::PadVoice;

// Each PadVoice below gets this index as its trigger, and HoldVoice reacts to the same one, so the
// wrapper and the fake machine agree on which value is a note.
constexpr int kTrigger = 0;

// A voice that plays `value` × Trigger for `length` samples after each note.
class HoldVoice final : public SequencedVoice {
 public:
  HoldVoice(float value, int64_t length) : value_(value), length_(length) {}
  // Only stores the value; nothing sounds until Apply. Setting it twice before an Apply keeps the
  // later value, and other indexes are ignored.
  void SetValue(int index, int64_t value) override {
    if (index == kTrigger) pending_ = value;
  }
  void Apply() override {
    // Zero means no new note, so an Apply without a strike lets a running note go on.
    if (pending_ != 0) {
      level_ = value_ * static_cast<float>(pending_);
      left_ = length_;
    }
    // Without this reset the next Apply would strike the note again.
    pending_ = 0;
  }
  bool Render(float* buffer, int32_t count) override {
    // Counted before the early return, so a call on a machine that has run out still shows.
    ++renders_;
    // The buffer stays untouched here; false tells the caller to take the block as silence.
    if (left_ <= 0) return false;
    // The count runs below zero when a note ends inside the block: length 2 and count 4 give
    // level, level, 0, 0 and leave left_ at -2, hence the test for <= 0 above.
    for (int32_t i = 0; i < count; ++i) buffer[i] = left_-- > 0 ? level_ : 0.0f;
    return true;
  }
  int renders_ = 0;

 private:
  float value_;
  int64_t length_;
  int64_t pending_ = 0;
  float level_ = 0;
  int64_t left_ = 0;
};

// Plays one block in the order the voices need: value, Apply, Render. The -1 fill exposes samples
// that a Render returning true failed to write, while false is turned into zeros so callers can
// compare plain vectors.
std::vector<float> Play(PadVoice& pad, bool strike, int32_t count) {
  if (strike) pad.SetValue(kTrigger, 1);
  pad.Apply();
  std::vector<float> out(static_cast<std::size_t>(count), -1.0f);
  if (!pad.Render(out.data(), count)) out.assign(out.size(), 0.0f);
  return out;
}

TEST(PadVoice, UnityGainLeavesSamplesAndLevelScalesThem) {
  HoldVoice a(0.1f, 1000), b(0.1f, 1000);
  PadVoice unity(a, kTrigger, 1.0, nullptr), quiet(b, kTrigger, 0.5, nullptr);
  EXPECT_EQ(Play(unity, true, 4), std::vector<float>(4, 0.1f));
  EXPECT_EQ(Play(quiet, true, 4), std::vector<float>(4, static_cast<float>(0.1f * 0.5)));
}

TEST(PadVoice, AStrikeFadesTheOtherPadsOfItsGroupAndNotItself) {
  ChokeGroup hats;
  HoldVoice closedMachine(1.0f, 100000), openMachine(1.0f, 100000), otherMachine(1.0f, 100000);
  PadVoice closed(closedMachine, kTrigger, 1.0, &hats), open(openMachine, kTrigger, 1.0, &hats);
  ChokeGroup elsewhere;
  PadVoice other(otherMachine, kTrigger, 1.0, &elsewhere);
  // Both pads must already sound before the strike, or there would be nothing to fade.
  EXPECT_EQ(Play(open, true, 10), std::vector<float>(10, 1.0f));
  EXPECT_EQ(Play(other, true, 10), std::vector<float>(10, 1.0f));

  closed.SetValue(kTrigger, 1);
  // The strike is applied before any pad renders, so the fade has to begin at the first sample of
  // open's next block.
  closed.Apply();
  open.Apply();
  other.Apply();
  std::vector<float> fade(256), closedOut(256), otherOut(256);
  ASSERT_TRUE(open.Render(fade.data(), 256));
  ASSERT_TRUE(closed.Render(closedOut.data(), 256));
  ASSERT_TRUE(other.Render(otherOut.data(), 256));
  EXPECT_EQ(closedOut, std::vector<float>(256, 1.0f));
  EXPECT_EQ(otherOut, std::vector<float>(256, 1.0f));  // another group: untouched
  // The first faded sample is already one step below full and the last is exactly 0; a fade of 4
  // samples would give 0.75, 0.5, 0.25, 0. The fade must fit in the 256-sample buffers.
  for (int32_t i = 0; i < kChokeFadeSamples; ++i)
    EXPECT_EQ(fade[static_cast<std::size_t>(i)],
              static_cast<float>(static_cast<double>(kChokeFadeSamples - 1 - i) / kChokeFadeSamples))
        << i;
  for (std::size_t i = kChokeFadeSamples; i < 256; ++i) EXPECT_EQ(fade[i], 0.0f) << i;

  // Silent from then on, its machine running unheard, until its next note.
  const int before = openMachine.renders_;
  float block[16];
  open.Apply();
  EXPECT_FALSE(open.Render(block, 16));
  EXPECT_EQ(openMachine.renders_, before + 1);
  // A new strike is back at full level from its first sample, with nothing left of the fade.
  EXPECT_EQ(Play(open, true, 3), std::vector<float>(3, 1.0f));
}

TEST(PadVoice, PadsStruckInOneTickDoNotChokeEachOther) {
  ChokeGroup hats;
  HoldVoice m1(1.0f, 1000), m2(1.0f, 1000);
  PadVoice p1(m1, kTrigger, 1.0, &hats), p2(m2, kTrigger, 1.0, &hats);
  p1.SetValue(kTrigger, 1);
  p2.SetValue(kTrigger, 1);
  // Both strikes are pending before either Apply, so p2 applies its own note after p1's strike has
  // reached the group, and neither may fade.
  p1.Apply();
  p2.Apply();
  std::vector<float> o1(300), o2(300);
  ASSERT_TRUE(p1.Render(o1.data(), 300));
  ASSERT_TRUE(p2.Render(o2.data(), 300));
  EXPECT_EQ(o1, std::vector<float>(300, 1.0f));
  EXPECT_EQ(o2, std::vector<float>(300, 1.0f));
}

TEST(BindKit, PadsBecomeVoicesBehindTheDeclaredOnes) {
  const Parsed<Kit> kit = ParseKit("tobrin-kit 1\npad kick C1\npad hat Gb1 choke h\n", "k.kit");
  ASSERT_TRUE(kit.Ok());
  Parsed<Pattern> parsed = ParsePattern(
      "tobrin-pattern 1\ntempo 120\nvoice bass\nkit k.kit\n0 kick x\n0 bass 90\n2 hat 60\n4 kick 20\n", "p");
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Text();
  Pattern& p = parsed.Value();
  EXPECT_EQ(p.kit, "k.kit");
  EXPECT_EQ(p.kitLine, 4);
  EXPECT_EQ(p.kitColumn, 5);
  // An empty result means success; the pattern is changed in place.
  ASSERT_FALSE(BindKit(p, kit.Value(), "p").has_value());
  ASSERT_EQ(p.voices.size(), 3u);
  EXPECT_EQ(p.voices[0].pad, -1);
  EXPECT_EQ(p.voices[1].name, "kick");
  EXPECT_EQ(p.voices[1].pad, 0);
  EXPECT_EQ(p.voices[2].pad, 1);
  std::vector<int> rowVoices;
  for (const PatternRow& row : p.rows) rowVoices.push_back(row.voice);
  // Rows keep their order in the text: kick, bass, hat, kick become 1, 0, 2, 1, since the declared
  // bass stays at 0 and the pads follow it.
  EXPECT_EQ(rowVoices, (std::vector<int>{1, 0, 2, 1}));
}

TEST(BindKit, RefusesUnknownPadsAndVoicesNamedLikePads) {
  const Parsed<Kit> kit = ParseKit("tobrin-kit 1\npad kick C1\npad hat Gb1\n", "k.kit");
  ASSERT_TRUE(kit.Ok());
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {
           Case{"tobrin-pattern 1\ntempo 90\nkit k\n4 hat x\n2 kick x\n3 snare x\n1 tom x\n",
                "p:6:3: unknown voice 'snare': expected a voice declared above or a pad of kit 'k' (kick, hat)"},
           Case{"tobrin-pattern 1\ntempo 90\nvoice hat\nkit k\n0 hat x\n",
                "p:4:5: pad 'hat' of kit 'k' has the name of the voice declared on line 3"},
       }) {
    Parsed<Pattern> parsed = ParsePattern(c.text, "p");
    // Parsing accepts both texts; the names can only be checked once the kit is at hand.
    ASSERT_TRUE(parsed.Ok()) << parsed.Error().Text();
    const auto error = BindKit(parsed.Value(), kit.Value(), "p");
    ASSERT_TRUE(error.has_value()) << c.text;
    // Only the start is compared, so the message may go on after it.
    EXPECT_EQ(error->Text().substr(0, std::string(c.error).size()), c.error);
  }
}

}  // namespace
}  // namespace tobrin::document
