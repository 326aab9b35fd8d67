// The pattern sequencer against a literal model of a tracker host: every
// voice's block applied on every tick, every voice rendered in every call.
// The sequencer skips empty blocks and silent voices and holds trailing
// silence back while it streams; none of that may change a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "document/pattern_sequencer.h"
#include "test_support/literal_sequencer.h"

namespace tobrin::document {
namespace {

// Runs patterns through StreamPattern and SequencePattern with toy voices and compares the samples
// bit by bit with those of LiteralSequence. MakePattern draws the rows and, in step with them,
// their settings; the caller then links the two halves and passes pointers to fresh voices.
// ToyVoice collects values in a block, takes them over in Apply and sounds in Render, while
// Collect gathers what is streamed. Voices keep their state between calls, so each run needs its
// own set. The endless tests end only when their sink returns false.
constexpr int kTrigger = 0;
constexpr int kPitch = 1;   // changes the waveform of later notes
constexpr int kLength = 2;  // samples per note
// Marks an empty slot of a block. It is negative because 0 counts as a value here, so real values
// must be 0 or more.
constexpr int64_t kNoValue = -1;

// A machine-like voice: a Trigger in the applied block starts a note of
// kLength samples at the Trigger's level; Render is false while no note
// sounds. Counts its calls.
class ToyVoice final : public SequencedVoice {
 public:
  // Only stores the value; nothing is heard until Apply. A second value for the same slot before
  // that replaces the first.
  void SetValue(int index, int64_t value) override { block_[index] = value; }
  void Apply() override {
    ++applies;
    // Render reads pitch_ for every sample, so a new pitch also alters the rest of a note that is
    // already sounding. A new length waits for the next Trigger.
    if (block_[kPitch] != kNoValue) pitch_ = block_[kPitch];
    if (block_[kLength] != kNoValue) length_ = block_[kLength];
    // Comes after pitch and length so that a note takes the values of its own block: a Trigger
    // with length 50 plays 50 samples, not the earlier length. A Trigger during a note restarts it
    // from phase 0.
    if (block_[kTrigger] != kNoValue) {
      level_ = static_cast<float>(block_[kTrigger]);
      remaining_ = length_;
      phase_ = 0;
    }
    // Without this the next Apply would start the same note again. It also makes Apply on an
    // untouched block change nothing but the counter, which is why leaving such calls out cannot
    // alter the sound.
    std::fill(std::begin(block_), std::end(block_), kNoValue);
  }
  bool Render(float* buffer, int32_t count) override {
    ++renders;
    // The buffer is left unwritten here, so a caller must not read it after false.
    if (remaining_ == 0) return false;
    for (int32_t i = 0; i < count; ++i) {
      // The wave runs from -48 to 48 before scaling and passes through zero within a note: at
      // pitch 3, phase 16 gives 48 - 48 = 0. A zero sample is thus no proof that a note is over.
      // Dividing by 7 gives fractions that a float must round, so differences in how voices are
      // mixed can show in the bits.
      buffer[i] = remaining_ > 0 ? level_ * static_cast<float>((phase_ * pitch_) % 97 - 48) / 7.0f : 0.0f;
      ++phase_;
      // A note that ends inside a call is filled up with zeros: 10 samples left and a count of 64
      // give 10 of the note, 54 zeros and still true. The next call returns false.
      if (remaining_ > 0) --remaining_;
    }
    return true;
  }
  int64_t applies = 0, renders = 0;

 private:
  int64_t block_[3] = {kNoValue, kNoValue, kNoValue};
  // With remaining_ at 0 a new voice is silent until its first Trigger; pitch 3 and length 300
  // hold until a row sets others.
  int64_t pitch_ = 3, length_ = 300, remaining_ = 0, phase_ = 0;
  float level_ = 0;
};

// A random pattern over `voiceCount` voices, of which only the first
// `playing` get rows.
struct RandomPattern {
  Pattern pattern;
  // MakePattern leaves resolved.pattern to its caller. The result is returned by value, so a
  // pointer set inside could be left aimed at an object that is gone.
  ResolvedPattern resolved;
};

RandomPattern MakePattern(std::mt19937& random, int voiceCount, int playing) {
  RandomPattern r;
  Pattern& p = r.pattern;
  p.tempoThousandths = std::uniform_int_distribution<int64_t>(60000, 900000)(random);
  p.ticksPerBeat = std::uniform_int_distribution<int>(1, 8)(random);
  p.loops = std::uniform_int_distribution<int>(1, 3)(random);
  p.length = std::uniform_int_distribution<int64_t>(4, 24)(random);
  p.voices.resize(static_cast<std::size_t>(voiceCount));
  std::vector<std::vector<ResolvedSetting>> settings;
  // Ticks outside and voices inside give rows sorted by tick, then by voice, with at most one row
  // for a voice at a tick.
  for (int64_t tick = 0; tick < p.length; ++tick) {
    for (int v = 0; v < playing; ++v) {
      if (std::uniform_int_distribution<int>(0, 3)(random) != 0) continue;
      PatternRow row;
      row.tick = tick;
      row.voice = v;
      row.volume = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? 0 : std::uniform_int_distribution<int>(1, 255)(random);
      std::vector<ResolvedSetting> s;
      // A row without a note always gets a pitch, so no row is left with nothing to do.
      if (row.volume == 0 || std::uniform_int_distribution<int>(0, 2)(random) == 0)
        s.push_back({kPitch, std::uniform_int_distribution<int64_t>(1, 50)(random)});
      if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
        s.push_back({kLength, std::uniform_int_distribution<int64_t>(1, 9000)(random)});
      p.rows.push_back(row);
      // Pushed together with the row: rowSettings[i] belongs to rows[i], and an empty list still
      // has to take its place.
      settings.push_back(s);
    }
  }
  // The draw can leave no rows at all: 4 ticks and one voice give (3/4)^4, nearly one chance in
  // three. One plain note then stands in, so that voice 0 has something to play.
  if (p.rows.empty()) {
    p.rows.push_back(PatternRow{0, 0, 128, {}, 0, {}, 0});
    settings.push_back({});
  }
  r.resolved.rowSettings = settings;
  r.resolved.voiceValues.resize(p.voices.size());
  return r;
}

class Collect final : public SampleSink {
 public:
  bool Write(const float* samples, int32_t count) override {
    // Also checks the size of each delivery: never empty and never above kSequencerBlock.
    EXPECT_GE(count, 1);
    EXPECT_LE(count, kSequencerBlock);
    samples_.insert(samples_.end(), samples, samples + count);
    return true;
  }
  std::vector<float> samples_;
};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
           // Compares bytes because == would take 0.0 and -0.0 as equal and would call a NaN
           // different from itself.
           return std::memcmp(&x, &y, sizeof x) == 0;
         });
}

TEST(PatternSequencer, StreamsExactlyWhatTheLiteralHostMakes) {
  // A fixed seed repeats the same patterns on the same standard library, so the round number in a
  // failure is enough to find its pattern again.
  std::mt19937 random(20261224);
  for (int round = 0; round < 60; ++round) {
    const int voiceCount = std::uniform_int_distribution<int>(1, 6)(random);
    RandomPattern r = MakePattern(random, voiceCount, std::uniform_int_distribution<int>(1, voiceCount)(random));
    r.resolved.pattern = &r.pattern;
    // Every fifth round, 12 of the 60, draws a small limit of 1 to 40000 samples, so that a cut in
    // the middle of the sound is compared too.
    const int64_t maxSamples = round % 5 == 0 ? std::uniform_int_distribution<int64_t>(1, 40000)(random) : 1 << 24;

    std::vector<ToyVoice> literalVoices(r.pattern.voices.size()), streamedVoices(r.pattern.voices.size()),
        vectorVoices(r.pattern.voices.size());
    // The pointers aim into the vector's storage, so the voices must not be added to or moved
    // while a run uses them.
    auto pointers = [](std::vector<ToyVoice>& voices) {
      std::vector<SequencedVoice*> p;
      for (ToyVoice& v : voices) p.push_back(&v);
      return p;
    };
    const std::vector<float> expected = LiteralSequence(r.resolved, pointers(literalVoices), kTrigger, maxSamples);
    Collect sink;
    const StreamedSound streamed =
        StreamPattern(r.resolved, pointers(streamedVoices), kTrigger, SequenceLength{maxSamples, false}, sink);
    EXPECT_EQ(streamed.samples, static_cast<int64_t>(sink.samples_.size())) << "round " << round;
    EXPECT_TRUE(SameBits(sink.samples_, expected)) << "round " << round << ": " << sink.samples_.size() << " vs "
                                                   << expected.size();
    const SequencedSound collected = SequencePattern(r.resolved, pointers(vectorVoices), kTrigger, maxSamples);
    EXPECT_TRUE(SameBits(collected.samples, expected)) << "round " << round;
  }
}

TEST(PatternSequencer, VoicesWithoutRowsAreNeverAppliedOrRendered) {
  std::mt19937 random(7);
  RandomPattern r = MakePattern(random, 64, 1);
  r.resolved.pattern = &r.pattern;
  std::vector<ToyVoice> voices(64);
  std::vector<SequencedVoice*> pointers;
  for (ToyVoice& v : voices) pointers.push_back(&v);
  Collect sink;
  StreamPattern(r.resolved, pointers, kTrigger, SequenceLength{1 << 24, false}, sink);
  EXPECT_GT(voices[0].renders, 0);
  for (std::size_t v = 1; v < voices.size(); ++v) {
    EXPECT_EQ(voices[v].applies, 0) << v;
    EXPECT_EQ(voices[v].renders, 0) << v;
  }
}

// A sink that stops the sequencer ends it at once: the endless mode needs it.
TEST(PatternSequencer, EndlessRunsUntilTheSinkStops) {
  std::mt19937 random(3);
  RandomPattern r = MakePattern(random, 2, 2);
  r.resolved.pattern = &r.pattern;
  std::vector<ToyVoice> voices(2);
  std::vector<SequencedVoice*> pointers{&voices[0], &voices[1]};
  class StopAfter final : public SampleSink {
   public:
    // False comes with the delivery that brings the total to 3000000 or beyond, so the total may
    // pass that mark by part of one block.
    bool Write(const float*, int32_t count) override { return (received += count) < 3000000; }
    int64_t received = 0;
  } sink;
  // With the largest possible sample limit and the endless flag set, the sink is what ends the
  // run; a sequencer that ignored its false would keep this test from finishing.
  const StreamedSound sound = StreamPattern(r.resolved, pointers, kTrigger, SequenceLength{INT64_MAX, true}, sink);
  EXPECT_TRUE(sound.stopped);
  // A stop by the sink is reported apart from reaching the sample limit.
  EXPECT_FALSE(sound.cut);
  EXPECT_GE(sink.received, 3000000);
}

// A loop whose rows only set values never sounds; played endlessly, its
// silence still reaches the sink, which can stop it.
TEST(PatternSequencer, EndlessSilenceStillReachesTheSink) {
  Pattern pattern;
  pattern.tempoThousandths = 120000;
  pattern.ticksPerBeat = 4;
  pattern.loops = 1;
  pattern.length = 4;
  pattern.voices.resize(1);
  pattern.rows.push_back(PatternRow{0, 0, 0, {}, 0, {}, 0});
  ResolvedPattern resolved;
  resolved.pattern = &pattern;
  // One row with one setting: it reaches the voice's block without a Trigger, so remaining_ stays
  // 0 and Render keeps returning false.
  resolved.rowSettings = {{{kPitch, 5}}};
  resolved.voiceValues.resize(1);
  std::vector<ToyVoice> voices(1);
  std::vector<SequencedVoice*> pointers{&voices[0]};
  class StopAfter final : public SampleSink {
   public:
    bool Write(const float* samples, int32_t count) override {
      for (int32_t i = 0; i < count; ++i) nonZero += samples[i] != 0.0f ? 1 : 0;
      return (received += count) < 100000;
    }
    int64_t received = 0;
    int64_t nonZero = 0;
  } sink;
  // Silence held back until the next sound would wait forever here, and the sink would get no call
  // in which to say stop.
  const StreamedSound sound = StreamPattern(resolved, pointers, kTrigger, SequenceLength{INT64_MAX, true}, sink);
  EXPECT_TRUE(sound.stopped);
  EXPECT_GE(sink.received, 100000);
  EXPECT_EQ(sink.nonZero, 0);
}

}  // namespace
}  // namespace tobrin::document
