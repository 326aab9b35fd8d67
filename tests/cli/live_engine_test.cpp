// `tobrin live`'s sound apart from the audio server: the engine's cycles
// under the allocation guard, a single sound's notes, and the handoff of
// kits and instruments from the control thread.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cli/handoff.h"
#include "cli/live_engine.h"
#include "cli/live_kit.h"
#include "test_support/allocation_guard.h"

namespace tobrin::cli {
namespace {

const std::string kPresets = TOBRIN_SOURCE_DIR "/presets";

std::unique_ptr<LiveKitSet> Kits(const LiveKitSource& source) {
  auto set = std::make_unique<LiveKitSet>();
  for (const LiveKitLoad& load : LoadLiveKits(source)) {
    EXPECT_TRUE(load.kit.has_value()) << load.error;
    if (load.kit) set->kits.push_back(*load.kit);
  }
  return set;
}

LiveKitSource ShippedKits() {
  LiveKitSource source;
  source.kind = LiveKitSource::Kind::kKitFolder;
  source.path = TOBRIN_SOURCE_DIR "/kits";
  source.presetFolder = kPresets;
  return source;
}

struct Message {
  uint32_t cycle, frame;
  std::vector<uint8_t> bytes;
};

// Runs `cycles` cycles of `period` frames with `messages` into stereo
// buffers, handing in `lateKits` before cycle `lateKitsAt`, and returns
// the peak of the left output; each cycle runs in a real-time scope.
float RunCycles(LiveEngine& engine, uint32_t cycles, uint32_t period, const std::vector<Message>& messages,
                std::unique_ptr<LiveKitSet> lateKits = nullptr, uint32_t lateKitsAt = 0) {
  std::vector<float> left(period), right(period);
  std::vector<TimedMidi> events;
  events.reserve(messages.size());
  float peak = 0;
  for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
    if (lateKits && cycle == lateKitsAt) engine.UseKits(std::move(lateKits));
    engine.Collect();
    events.clear();
    for (const Message& m : messages)
      if (m.cycle == cycle) events.push_back(TimedMidi{m.frame, m.bytes.data(), static_cast<uint32_t>(m.bytes.size())});
    LiveOutputs outputs;
    outputs.left = left.data();
    outputs.right = right.data();
    // A scope of the test's own around each cycle, so that every build
    // checks it; builds with the real-time hooks also enter the engine's.
    tobrin_realtime_enter();
    engine.Cycle(outputs, uint64_t{cycle} * period, period, events.data(), static_cast<uint32_t>(events.size()));
    tobrin_realtime_leave();
    for (float sample : left) peak = std::max(peak, std::fabs(sample));
  }
  return peak;
}

// Every cycle runs inside a real-time scope, where the guard aborts on any
// heap call or lock: notes, a halt, program changes and a kit swap while
// pads sound, at the machine's rate and through the converter.
TEST(LiveEngine, CyclesNeitherAllocateNorLock) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    LiveEngine engine;
    std::string error;
    engine.UseInstrument(LiveInstrument::Create(rate, error));
    engine.UseKits(Kits(ShippedKits()));
    const unsigned long scopes = tobrin_realtime_scopes_entered();
    const std::vector<Message> messages = {
        {2, 10, {0x99, 36, 100}}, {2, 10, {0x99, 42, 80}},  {5, 0, {0x90, 46, 127}}, {9, 255, {0xC0, 1}},
        {9, 255, {0x90, 36, 90}}, {12, 3, {0xB0, 123, 0}}, {14, 7, {0x90, 38, 64}},  {15, 0, {0xC0, 0}},
        {15, 1, {0x90, 49, 64}},  {16, 0, {0x90, 1, 2}},   {16, 1, {0xF8}},          {16, 2, {0x90}}};
    const float peak = RunCycles(engine, 40, 256, messages, Kits(ShippedKits()), 20);
    EXPECT_GT(peak, 0.01f);
#if defined(TOBRIN_RT_GUARD) && TOBRIN_RT_GUARD
    EXPECT_GE(tobrin_realtime_scopes_entered() - scopes, 80u);  // the engine's own scope inside the test's
#else
    EXPECT_GE(tobrin_realtime_scopes_entered() - scopes, 40u);
#endif
    EXPECT_EQ(engine.Program(), 0u);
  }
}

// A sound plays on every note as the same hit, or with a note of its own
// on that note only.
TEST(LiveEngine, ASoundPlaysOnEveryNoteOrOnItsOwn) {
  struct Case {
    int note;  // -1: every note
    uint8_t played;
    bool heard;
  };
  for (const Case& c : {Case{-1, 40, true}, Case{-1, 100, true}, Case{38, 38, true}, Case{38, 40, false}}) {
    SCOPED_TRACE(std::to_string(c.note) + " " + std::to_string(c.played));
    LiveKitSource source;
    source.kind = LiveKitSource::Kind::kSound;
    source.preset = "tom";
    source.settings = {"F1=150"};
    source.note = c.note;
    source.presetFolder = kPresets;
    LiveEngine engine;
    std::string error;
    engine.UseInstrument(LiveInstrument::Create(44100.0, error));
    engine.UseKits(Kits(source));
    const float peak = RunCycles(engine, 8, 256, {{1, 0, {0x90, c.played, 64}}});
    EXPECT_EQ(peak > 0.0f, c.heard);
    EXPECT_EQ(engine.NotesPlayed(), c.heard ? 1u : 0u);
  }
}

// A new instrument (the server changed its rate) plays on with the kit of
// the program chosen before, and the notes are counted on.
TEST(LiveEngine, ANewInstrumentKeepsTheProgramAndTheCount) {
  LiveEngine engine;
  std::string error;
  engine.UseInstrument(LiveInstrument::Create(44100.0, error));
  engine.UseKits(Kits(ShippedKits()));
  RunCycles(engine, 4, 256, {{1, 0, {0xC0, 1}}, {2, 0, {0x90, 36, 64}}});
  EXPECT_EQ(engine.Program(), 1u);
  engine.UseInstrument(LiveInstrument::Create(48000.0, error));
  RunCycles(engine, 4, 256, {{1, 0, {0x90, 36, 64}}});
  EXPECT_EQ(engine.Program(), 1u);
  EXPECT_EQ(engine.NotesPlayed(), 2u);
}

TEST(LiveEngine, ARateOutOfTheConvertersReachIsRefusedWithItsReason) {
  std::string error;
  EXPECT_EQ(LiveInstrument::Create(100.0, error), nullptr);
  EXPECT_NE(error.find("cannot run at a sample rate of 100 Hz"), std::string::npos) << error;
}

struct Counted {
  static int alive;
  int value;
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

// The audio side takes the newest object; the one it lets go of comes back
// to the control side, and nothing new is taken until that is freed.
TEST(Handoff, TheAudioSideTakesTheNewestAndGivesTheOldBack) {
  {
    Handoff<Counted> handoff;
    handoff.Publish(std::make_unique<Counted>(1));
    handoff.Publish(std::make_unique<Counted>(2));  // 1 was never taken: freed at once
    EXPECT_EQ(Counted::alive, 1);
    Counted* current = handoff.Take(nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->value, 2);
    EXPECT_EQ(handoff.Take(current), nullptr);  // nothing new
    handoff.Publish(std::make_unique<Counted>(3));
    Counted* next = handoff.Take(current);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->value, 3);
    handoff.Publish(std::make_unique<Counted>(4));
    EXPECT_EQ(handoff.Take(next), nullptr);  // 2 waits to be collected
    handoff.Collect();
    EXPECT_EQ(Counted::alive, 2);  // 3 in use, 4 waiting
    Counted* last = handoff.Take(next);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->value, 4);
    handoff.Collect();
    delete last;
  }
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace tobrin::cli
