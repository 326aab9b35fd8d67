// The kit instrument in a lilv host: notes reach their pads, chokes fade,
// kits load and swap through the worker while notes play, bad kits leave
// the old one playing with the document library's message in the log, the
// state brings the kit's text to a fresh instance, and run() allocates
// nothing. Expected samples come from machines driven directly (tobrin_core)
// through the same calls the pads make.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>

#include "document/kit_file.h"
#include "instrument/pad_voice.h"
#include "document/parameter_list.h"
#include "document/setting_resolver.h"
#include "document/voice_values.h"
#include "lv2/kit_plugin_uris.h"
#include "instrument/machine_driver.h"
#include "module/percussion_machine.h"
#include "tests/lv2/kit_host.h"

namespace tobrin::lv2_test {
namespace {

// The tests address these pads by order and by MIDI note: a is output 0 on note 36, b is 1 on 38,
// open is 2 on 46, closed is 3 on 42. Reordering pads or changing notes breaks the indices and
// note numbers used below. Only b has a level and pan, and only the two hats share a choke group.
constexpr char kKitOne[] =
    "tobrin-kit 1\n"
    "pad a      C1   F1=200 AmpLen1:1=30\n"
    "pad b      D1   F1=500 AmpLen1:1=25 level -6 pan 0.5\n"
    "pad open   Bb1  F1=800 AmpLen1:1=40 choke hats\n"
    "pad closed Gb1  F1=1200 AmpLen1:1=20 choke hats\n";
// Pad z takes slot 0 and C1 as kit one's pad a does, and nothing is on D1, so a swap shows both a
// replaced pad and a removed one.
constexpr char kKitTwo[] = "tobrin-kit 1\npad z C1 F1=300 AmpLen1:1=24\n";

// Each pad's start values as a parameter block, from the kit's text.
std::vector<ParameterBlock> PadBlocks(const char* text) {
  using namespace tobrin::document;
  const Parsed<Kit> kit = ParseKit(text, "kit");
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // be used in a function that returns one.
  EXPECT_TRUE(kit.Ok());
  std::vector<ParameterBlock> blocks;
  for (const KitPad& pad : kit.Value().pads) {
    ParameterValues values = DefaultValues(TableParameters());
    // The pad's own settings go on top of the table defaults, so a kit line needs to name only
    // what differs from them.
    ApplySettings(values, ResolveSettings(TableParameters(), pad.settings, "kit").Value());
    ParameterBlock block{};
    ClearParameterBlock(block);
    // Parameters equal to their noValue are skipped and keep whatever ClearParameterBlock put
    // there. The others are written at the index the table gives them, not at their position in
    // the list.
    for (const ParameterSpec& spec : TableParameters())
      if (values[static_cast<std::size_t>(spec.index)] != spec.noValue)
        WriteParameter(block, static_cast<std::size_t>(spec.index), static_cast<uint32_t>(values[static_cast<std::size_t>(spec.index)]));
    blocks.push_back(block);
  }
  return blocks;
}

// What happens to one machine, at a frame: its values, a note, a halt.
struct MachineStep {
  // Frame counted from the start of the render. Steps must be listed in rising order, and steps at
  // the same frame run in list order.
  int64_t frame;
  enum { Values, Note, Halt } what;
  // Read only for a Values step.
  ParameterBlock block{};
  // Read only for a Note step. The tests pass twice the MIDI velocity: 64 gives 128, 100 gives 200
  // and 127 gives 254.
  uint32_t trigger = 0;
};

// The machine's raw samples (16-bit scale) over `frames` frames for `steps`
// (in time order), after Setup; 0 where it writes nothing.
std::vector<float> MachineSamples(int64_t frames, const std::vector<MachineStep>& steps) {
  struct Deleter {
    // Machines are given back through their own Destroy, so the default delete of unique_ptr must
    // not be used.
    void operator()(PercussionMachine* m) const { m->Destroy(1); }
  };
  std::unique_ptr<PercussionMachine, Deleter> machine(PercussionMachine::Create());
  machine->Setup(nullptr);
  ClearParameterBlock(machine->parameterBlock);
  std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
  int64_t at = 0;
  std::size_t next = 0;
  while (at < frames) {
    // Takes every step that is due before rendering goes on, so a step at frame 3000 already
    // shapes sample 3000. Steps at or past `frames` are never reached.
    while (next < steps.size() && steps[next].frame <= at) {
      const MachineStep& step = steps[next++];
      if (step.what == MachineStep::Halt) {
        machine->Halt();
        // A halt carries no parameters, so it skips the apply and clear below.
        continue;
      }
      if (step.what == MachineStep::Values) {
        machine->parameterBlock = step.block;
      } else {
        // The block was cleared after the previous step, so the trigger is the only value this
        // apply carries and the pad's sound stays as set before.
        WriteParameter(machine->parameterBlock, kTriggerIndex, step.trigger);
      }
      machine->ApplyParameters();
      // Without this clear, the next Note step would send the previous step's values or trigger a
      // second time.
      ClearParameterBlock(machine->parameterBlock);
    }
    // Renders at most 256 frames at once and stops early at the next step. With a note at 3000,
    // the chunk from 2816 would end at 3072 but is cut to 3000. Due steps were consumed above, so
    // the next one lies beyond `at` and the count is at least 1.
    int64_t end = std::min<int64_t>(at + 256, frames);
    if (next < steps.size()) end = std::min(end, steps[next].frame);
    const auto count = static_cast<int32_t>(end - at);
    // A false return means the machine produced nothing for this chunk, so the span is set to zero
    // whatever the buffer holds.
    if (!machine->Render(out.data() + at, count, 0)) std::fill(out.begin() + at, out.begin() + end, 0.0f);
    at = end;
  }
  return out;
}

// A pad output from raw samples: × 2^-15 × gain, with the choke fade from
// `fadeFrom` on (-1: none) and silence after it.
std::vector<float> PadOutput(const std::vector<float>& raw, double gain, int64_t fadeFrom = -1) {
  std::vector<float> out(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    double sample = raw[i];
    if (fadeFrom >= 0 && static_cast<int64_t>(i) >= fadeFrom) {
      // Counts from 1 at the first faded frame. With fadeFrom 2000, frame 2000 has done = 1, the
      // last faded frame is 2000 + kChokeFadeSamples - 1, and the frames after it are zero.
      const auto done = static_cast<int32_t>(static_cast<int64_t>(i) - fadeFrom + 1);
      sample = done <= tobrin::instrument::kChokeFadeSamples ? sample * tobrin::instrument::ChokeFadeGain(done) : 0.0;
    }
    // The product stays in double and is rounded to float once. The results are compared bit for
    // bit, so rounding at another point could fail a test.
    out[i] = static_cast<float>(sample * static_cast<double>(tobrin::instrument::kOutputScale) * gain);
  }
  return out;
}

// Compares bit patterns, not values, so -0.0 and 0.0 count as different. It stops at the first
// mismatch, and a failing ASSERT leaves only this helper: the calling test runs on.
void ExpectSameSamples(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i)
    ASSERT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(float)), 0)
        << what << " at frame " << i << ": " << actual[i] << " instead of " << expected[i];
}

TEST(KitPlugin, NotesReachTheirPadsAndPadOutputsSumToTheMix) {
  KitFiles files;
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  Load(runner, files.Write("one.kit", kKitOne));
  const auto blocks = PadBlocks(kKitOne);
  constexpr int64_t kFrames = 12000;
  // NoteOn takes frame, velocity, note. Note 50 has no pad in kit one, so the event at 4000 must
  // change nothing. Frames 100, 3000 and 4000 all fall inside 256-frame blocks, which checks that
  // notes start on their exact frame.
  const KitAudio audio = runner.Run(kFrames, 256, {NoteOn(100, 64, 38), NoteOn(3000, 100, 36), NoteOn(4000, 100, 50)});
  EXPECT_EQ(runner.AllocationsInRun(), 0u);

  // Level is in decibels of amplitude: -6 dB gives 10^(-0.3), about 0.501.
  const double gainB = std::pow(10.0, -6.0 / 20.0);
  const auto padA = PadOutput(MachineSamples(kFrames, {{0, MachineStep::Values, blocks[0]}, {3000, MachineStep::Note, {}, 200}}), 1.0);
  const auto padB = PadOutput(MachineSamples(kFrames, {{0, MachineStep::Values, blocks[1]}, {100, MachineStep::Note, {}, 128}}), gainB);
  ExpectSameSamples(audio.pads[0], padA, "pad a");
  ExpectSameSamples(audio.pads[1], padB, "pad b");
  for (std::size_t p = 2; p < lv2::kKitPads; ++p)
    ExpectSameSamples(audio.pads[p], std::vector<float>(kFrames, 0.0f), "a pad without a note");
  std::vector<float> left(kFrames), right(kFrames);
  for (std::size_t i = 0; i < left.size(); ++i) {
    // The leading 0.0f stands for a mix that starts from silence: it turns a -0.0 sample into 0.0,
    // which matters in a bitwise comparison. Pan 0.5 to the right halves the left side and leaves
    // the right at full level.
    left[i] = (0.0f + padA[i]) + static_cast<float>(static_cast<double>(padB[i]) * 0.5);  // pan 0.5
    right[i] = (0.0f + padA[i]) + padB[i];
  }
  ExpectSameSamples(audio.left, left, "left");
  ExpectSameSamples(audio.right, right, "right");
}

TEST(KitPlugin, CentredPadsAtZeroDbAreTheMachineOnBothSides) {
  KitFiles files;
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  Load(runner, files.Write("one.kit", kKitOne));
  const auto blocks = PadBlocks(kKitOne);
  const KitAudio audio = runner.Run(8000, 100, {NoteOn(7, 127, 36)});
  const auto raw = MachineSamples(8000, {{0, MachineStep::Values, blocks[0]}, {7, MachineStep::Note, {}, 254}});
  std::vector<float> scaled(raw.size());
  // Scales by kOutputScale alone, with no gain or pan step, so a centred pad at 0 dB has to reach
  // both sides and its own output with its bits unchanged.
  for (std::size_t i = 0; i < raw.size(); ++i) scaled[i] = raw[i] * tobrin::instrument::kOutputScale;
  ExpectSameSamples(audio.left, scaled, "left");
  ExpectSameSamples(audio.right, scaled, "right");
  ExpectSameSamples(audio.pads[0], scaled, "pad a");
}

TEST(KitPlugin, AChokeFadesTheOtherPadOfItsGroup) {
  KitFiles files;
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  Load(runner, files.Write("one.kit", kKitOne));
  const auto blocks = PadBlocks(kKitOne);
  constexpr int64_t kFrames = 9000;
  // Open hat at 0, closed at 2000 (cuts it); both at 5000 (no cut), then closed at 7000.
  const KitAudio audio = runner.Run(kFrames, 128, {NoteOn(0, 64, 46), NoteOn(2000, 64, 42), NoteOn(5000, 64, 46),
                                                    NoteOn(5000, 64, 42), NoteOn(7000, 64, 42)});
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  // The open hat as the plugin drives it: halted once its fade is over.
  const int64_t fadeEnd = 2000 + tobrin::instrument::kChokeFadeSamples;
  // The halt is part of the expected render because it can affect the state from which the note at
  // 5000 starts. It has to stay before 5000 to keep the steps in time order.
  const auto openRaw = MachineSamples(kFrames, {{0, MachineStep::Values, blocks[2]}, {0, MachineStep::Note, {}, 128},
                                                {fadeEnd, MachineStep::Halt}, {5000, MachineStep::Note, {}, 128}});
  // PadOutput knows one fade and is silent after it, so two versions of the same raw samples are
  // joined at 5000: the first fades from 2000, the second from 7000.
  auto expected = PadOutput(openRaw, 1.0, 2000);
  const auto second = PadOutput(openRaw, 1.0, 7000);
  std::copy(second.begin() + 5000, second.end(), expected.begin() + 5000);
  ExpectSameSamples(audio.pads[2], expected, "open hat");
  // No fade here: the open hat struck in the same frame at 5000 does not cut the closed hat, and
  // the closed hat's repeat at 7000 restarts it without choking itself.
  const auto closed = PadOutput(MachineSamples(kFrames, {{0, MachineStep::Values, blocks[3]}, {2000, MachineStep::Note, {}, 128},
                                                         {5000, MachineStep::Note, {}, 128}, {7000, MachineStep::Note, {}, 128}}),
                                1.0);
  ExpectSameSamples(audio.pads[3], closed, "closed hat");
}

TEST(KitPlugin, KitSwapsThroughTheWorkerWhileNotesPlay) {
  KitFiles files;
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  Load(runner, files.Write("one.kit", kKitOne));
  const std::string two = files.Write("two.kit", kKitTwo);
  const auto blocks = PadBlocks(kKitOne);
  const auto blocksTwo = PadBlocks(kKitTwo);
  constexpr int64_t kFrames = 8000;
  // The patch:Set in the block [768, 1024) is loaded by the worker after
  // that run and reaches the audio thread at frame 1024.
  const KitAudio audio = runner.Run(kFrames, 256, {NoteOn(0, 64, 36), NoteOn(0, 64, 38), NoteOn(3000, 64, 36), NoteOn(3100, 64, 38)},
                                    {{1000, two}});
  EXPECT_EQ(runner.AllocationsInRun(), 0u);
  const int64_t swap = 1024, fadeEnd = swap + tobrin::instrument::kChokeFadeSamples;
  // One machine plays both kits' pads in slot 0. At fadeEnd the halt is listed before kit two's
  // values, so pad a's sound ends before z's settings arrive, and the note at 3000 plays z.
  const auto padZero = MachineSamples(kFrames, {{0, MachineStep::Values, blocks[0]}, {0, MachineStep::Note, {}, 128},
                                                {fadeEnd, MachineStep::Halt}, {fadeEnd, MachineStep::Values, blocksTwo[0]},
                                                {3000, MachineStep::Note, {}, 128}});
  auto expected = PadOutput(padZero, 1.0, swap);
  // Rendered again without a fade, because the faded version is silent from fadeEnd on and would
  // lose z's note at 3000.
  const auto afterSwap = PadOutput(padZero, 1.0);
  std::copy(afterSwap.begin() + 3000, afterSwap.end(), expected.begin() + 3000);
  ExpectSameSamples(audio.pads[0], expected, "pad 0: kit one's a, faded at the swap, then kit two's z");
  // Pad b is gone from kit two: it fades at the swap, and D1 plays nothing.
  const auto padOne = MachineSamples(kFrames, {{0, MachineStep::Values, blocks[1]}, {0, MachineStep::Note, {}, 128}});
  ExpectSameSamples(audio.pads[1], PadOutput(padOne, std::pow(10.0, -6.0 / 20.0), swap), "pad 1");
  // gtest evaluates the streamed message only on failure, so front() is not called on an empty
  // log.
  EXPECT_TRUE(runner.Log().empty()) << runner.Log().front();
}

TEST(KitPlugin, ABadKitFileLeavesTheCurrentKitAndLogsWhy) {
  KitFiles files;
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  Load(runner, files.Write("one.kit", kKitOne));
  const std::string bad = files.Write("bad.kit", "tobrin-kit 1\npad a C1\npad b C1\n");
  const std::string missingPreset = files.Write("preset.kit", "tobrin-kit 1\npad a C1 no-such-sound\n");
  // Each run is a single block with one load request, so the three failures arrive in this order
  // with one log entry each.
  runner.Run(256, 256, {}, {{0, bad}});
  runner.Run(256, 256, {}, {{0, missingPreset}});
  runner.Run(256, 256, {}, {{0, files.Write("x", "") + ".missing"}});
  ASSERT_EQ(runner.Log().size(), 3u);
  EXPECT_EQ(runner.Log()[0], "Tobrin Kit: " + bad + ":3:7: note 36 (C1) is already played by pad 'a' on line 2\n");
  EXPECT_NE(runner.Log()[1].find(missingPreset + ":2:10: pad 'a': cannot read"), std::string::npos) << runner.Log()[1];
  EXPECT_NE(runner.Log()[1].find("(no shipped preset 'no-such-sound'; shipped: "), std::string::npos) << runner.Log()[1];
  EXPECT_NE(runner.Log()[2].find("cannot read"), std::string::npos) << runner.Log()[2];

  const auto blocks = PadBlocks(kKitOne);
  // The host has already run other blocks, while the expected machine starts from its own frame 0.
  // The match relies on a pad that has not been struck staying as it was set up.
  const KitAudio audio = runner.Run(4000, 256, {NoteOn(10, 64, 38)});
  ExpectSameSamples(audio.pads[1],
                    PadOutput(MachineSamples(4000, {{0, MachineStep::Values, blocks[1]}, {10, MachineStep::Note, {}, 128}}),
                              std::pow(10.0, -6.0 / 20.0)),
                    "kit one's pad b still plays");
}

TEST(KitPlugin, LevelAndPanPortsOverrideTheKitOnceMoved) {
  KitFiles files;
  KitRunner runner;
  ASSERT_TRUE(runner.Valid());
  Load(runner, files.Write("one.kit", kKitOne));
  // The ports are moved after the load, so they must win over the level -6 and pan 0.5 that kit
  // one gives pad b. The gain becomes 10^(-0.6), about 0.251.
  runner.Levels()[1] = -12.0f;
  runner.Pans()[1] = -1.0f;
  const auto blocks = PadBlocks(kKitOne);
  const KitAudio audio = runner.Run(4000, 256, {NoteOn(10, 64, 38)});
  const auto pad = PadOutput(MachineSamples(4000, {{0, MachineStep::Values, blocks[1]}, {10, MachineStep::Note, {}, 128}}),
                             std::pow(10.0, -12.0 / 20.0));
  ExpectSameSamples(audio.pads[1], pad, "pad b at the port's level");
  ExpectSameSamples(audio.left, pad, "left: fully left");
  ExpectSameSamples(audio.right, std::vector<float>(4000, 0.0f), "right: nothing");
}

TEST(KitPlugin, AllSoundOffAndAllNotesOffSilenceEverything) {
  // A new host for each controller, so the second pass cannot pass on silence left by the first.
  for (const uint8_t controller : {uint8_t{120}, uint8_t{123}}) {
    KitFiles files;
    KitRunner runner;
    ASSERT_TRUE(runner.Valid());
    Load(runner, files.Write("one.kit", kKitOne));
    const KitAudio audio = runner.Run(3000, 256, {NoteOn(0, 64, 36), NoteOn(0, 64, 46), Controller(700, controller)});
    // Frame 700 lies inside the block [512, 768), so the sound must stop at the event's own frame,
    // with no fade and no wait for the next block.
    for (std::size_t i = 700; i < 3000; ++i) {
      ASSERT_EQ(audio.left[i], 0.0f) << int{controller} << " frame " << i;
      ASSERT_EQ(audio.right[i], 0.0f) << int{controller} << " frame " << i;
    }
    // Shows that the notes were still sounding just before the controller, so the silence after it
    // is not a natural decay.
    EXPECT_NE(audio.left[699], 0.0f);
  }
}

// Host side of the state interface, as a plain property store.
struct PropertyStore {
  std::map<LV2_URID, std::pair<std::vector<uint8_t>, uint32_t>> properties;
  // Copies the bytes, as the plugin's pointer need not outlive the call. Storing a key again
  // replaces its earlier value.
  static LV2_State_Status Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    static_cast<PropertyStore*>(handle)->properties[key] = {std::vector<uint8_t>(bytes, bytes + size), type};
    return LV2_STATE_SUCCESS;
  }
};

std::string SavedText(KitRunner& runner) {
  const auto* state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(runner.Instance(), LV2_STATE__interface));
  PropertyStore store;
  EXPECT_EQ(state->save(lilv_instance_get_handle(runner.Instance()), &PropertyStore::Store, &store, 0, nullptr), LV2_STATE_SUCCESS);
  const auto it = store.properties.find(PluginWorld::Get().Mapper().Map(lv2::kKitTextKeyUri));
  // A plugin that saved no kit text gives an empty string, which fails the caller's comparison
  // instead of reading through an end iterator.
  if (it == store.properties.end()) return "";
  // Reads up to the terminating zero, so the saved value has to include it.
  return std::string(reinterpret_cast<const char*>(it->second.first.data()));
}

TEST(KitPlugin, StateCarriesTheKitsTextToAFreshInstance) {
  KitFiles files;
  KitRunner source;
  ASSERT_TRUE(source.Valid());
  const std::string path = files.Write("one.kit", kKitOne);
  Load(source, path);
  source.Run(64, 64);
  // The text must come back byte for byte, including the runs of spaces that line up the columns,
  // so the plugin has to keep the source text itself.
  EXPECT_EQ(SavedText(source), kKitOne);

  UridMapper& mapper = PluginWorld::Get().Mapper();
  // With no callback for port values, lilv leaves ports out of the state, so the properties saved
  // by the plugin are what carries the kit.
  LilvState* state = lilv_state_new_from_instance(KitPlugin(), source.Instance(), mapper.MapFeature(), nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(state, nullptr);
  char* text = lilv_state_to_string(PluginWorld::Get().World(), mapper.MapFeature(), mapper.UnmapFeature(), state,
                                    "urn:tobrin:test:kit-state", nullptr);
  ASSERT_NE(text, nullptr);
  // The file changes after the save; the session still plays the saved kit.
  files.Write("one.kit", kKitTwo);
  LilvState* reread = lilv_state_new_from_string(PluginWorld::Get().World(), mapper.MapFeature(), text);
  ASSERT_NE(reread, nullptr);

  KitRunner target;
  ASSERT_TRUE(target.Valid());
  // The target never gets a Load, so the state is its only source for a kit.
  lilv_state_restore(reread, target.Instance(), nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(SavedText(target), kKitOne);
  const auto blocks = PadBlocks(kKitOne);
  // D1 is on pad b in kit one and on no pad in kit two, so this note would stay silent if the
  // restore had read the changed file.
  const KitAudio audio = target.Run(4000, 256, {NoteOn(10, 64, 38)});
  ExpectSameSamples(audio.pads[1],
                    PadOutput(MachineSamples(4000, {{0, MachineStep::Values, blocks[1]}, {10, MachineStep::Note, {}, 128}}),
                              std::pow(10.0, -6.0 / 20.0)),
                    "the restored kit's pad b");
  // The string was allocated by lilv and goes back through lilv_free.
  lilv_free(text);
  lilv_state_free(reread);
  lilv_state_free(state);
}

TEST(KitPlugin, ShippedKitsLoadFromTheBundleWithItsPresets) {
  const std::string lv2Path = TOBRIN_LV2_PATH;
  // Takes the first entry of a colon-separated path list: "/a:/b" gives "/a/tobrin.lv2". Without a
  // colon, find returns npos and substr keeps the whole string.
  const std::string bundle = lv2Path.substr(0, lv2Path.find(':')) + "/tobrin.lv2";
  for (const char* kit : {"classic-electronic", "metal-noise"}) {
    KitRunner runner;
    ASSERT_TRUE(runner.Valid());
    Load(runner, bundle + "/" + lv2::kBundleKitFolder + "/" + kit + ".kit");
    EXPECT_TRUE(runner.Log().empty()) << kit << ": " << runner.Log().front();
    const KitAudio audio = runner.Run(2048, 256, {NoteOn(0, 100, 36), NoteOn(0, 100, 38), NoteOn(0, 100, 42)});
    std::size_t sounding = 0;  // kick, snare and closed hat (C1, D1, Gb1) in both kits
    // Looks at one sample per pad, 100 frames after the strike. Expecting exactly 3 also fails if
    // a pad sounds that was not played.
    for (const auto& pad : audio.pads) sounding += pad[100] != 0.0f ? 1 : 0;
    EXPECT_EQ(sounding, 3u) << kit;
    EXPECT_EQ(runner.AllocationsInRun(), 0u) << kit;
  }
}

TEST(KitPlugin, RefusesRatesOutOfTheConvertersReach) {
  // Covers too low, zero, negative and too high. The 48 kHz host below shows that an ordinary rate
  // is still accepted.
  for (const double rate : {500.0, 0.0, -44100.0, 2e6}) {
    KitRunner runner(rate);
    EXPECT_FALSE(runner.Valid()) << rate;
  }
  KitRunner at48k(48000.0);
  EXPECT_TRUE(at48k.Valid());
}

}  // namespace
}  // namespace tobrin::lv2_test
