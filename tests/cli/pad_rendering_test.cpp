// The pack's thread pool, in process (so that ThreadSanitizer sees it):
// velocity layers tile 1..127, and the notes are the same on any number of
// threads.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "cli/module_voice.h"
#include "cli/pad_rendering.h"
#include "cli/module_loading.h"

namespace tobrin::cli {
namespace {

// Layer 1 starting at 1, the last ending at 127, no layer empty and each starting one above the
// end of the one before: together these leave no gap and no overlap, for every count up to
// kMaxLayers.
TEST(PackThreads, LayersTileTheVelocities) {
  for (int count = 1; count <= kMaxLayers; ++count) {
    const std::vector<VelocityLayer> layers = VelocityLayers(count);
    ASSERT_EQ(layers.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(layers.front().lowVelocity, 1);
    EXPECT_EQ(layers.back().highVelocity, 127);
    // A layer is rendered at twice its top velocity, so the loudest one is 2 × 127 = 254.
    EXPECT_EQ(layers.back().Trigger(), 254);
    for (std::size_t k = 0; k < layers.size(); ++k) {
      EXPECT_LE(layers[k].lowVelocity, layers[k].highVelocity) << count << " layers, layer " << k;
      if (k > 0) {
        EXPECT_EQ(layers[k].lowVelocity, layers[k - 1].highVelocity + 1) << count << " layers, layer " << k;
      }
    }
  }
}

// Every note's samples, gathered from the streaming render; `restart`: each
// note rendered twice, the second time after Restart, and only that kept.
std::vector<std::vector<float>> Gather(tobrin::machine_host::Module& module, const std::vector<ParameterValues>& pads,
                                       const std::vector<VelocityLayer>& layers, int threads, bool restart = false) {
  // One slot per note, made before any thread starts: a callback touches only notes[job], and the
  // outer vector never grows, so no lock is needed as long as a job goes to a single thread.
  std::vector<std::vector<float>> notes(pads.size() * layers.size());
  const std::atomic<bool> stop{false};
  // Starts below zero so that a first report of 0 would still count as an increase. It is a plain
  // integer, so progress reports must not overlap one another.
  int64_t lastProgress = -1;
  RenderPadLayers(
      module, pads, layers, threads, 44100, stop,
      [&notes, restart](std::size_t job, NoteRender& note) {
        float block[kRenderBlock];
        // Without restart only pass 1 runs. With it, pass 0 renders the note to its end and pass 1
        // renders it again.
        for (int pass = restart ? 0 : 1; pass < 2; ++pass) {
          if (pass == 1 && restart) note.Restart();
          // Drops what the first pass gathered; otherwise a restarted note would come out at
          // double length.
          notes[job].clear();
          // Next fills the block and returns how many samples are valid, 0 at the end of the note,
          // so only that many are appended.
          for (int32_t count; (count = note.Next(block)) > 0;) notes[job].insert(notes[job].end(), block, block + count);
        }
      },
      [&lastProgress](int64_t done) {
        EXPECT_GT(done, lastProgress);
        lastProgress = done;
      });
  EXPECT_EQ(lastProgress, static_cast<int64_t>(notes.size()));
  return notes;
}

TEST(PackThreads, NotesDoNotDependOnTheThreadCount) {
  auto module = LoadModule(TOBRIN_MODULE_PATH);
  const ParameterList parameters = ModuleParameters(*module);
  std::vector<ParameterValues> pads;
  for (int64_t f1 : {90, 400, 2000}) {
    ParameterValues values = DefaultValues(parameters);
    // Parameters are set by index: 1 is F1 and 8, used below, is F1wave, as in the change lists of
    // pack_fixture.h.
    values[1] = f1;
    values[7] = 30;  // AmpLen1:1: short notes
    pads.push_back(values);
  }
  pads[2][8] = 1;  // a noise pad
  const std::vector<VelocityLayer> layers = VelocityLayers(3);
  // The render on one thread is the reference for the other two; 3 pads × 3 layers make 9 notes.
  const auto one = Gather(*module, pads, layers, 1);
  const auto many = Gather(*module, pads, layers, 4);
  const auto restarted = Gather(*module, pads, layers, 4, true);
  ASSERT_EQ(one.size(), 9u);
  ASSERT_EQ(many.size(), 9u);
  for (std::size_t i = 0; i < one.size(); ++i) {
    // Without this, notes that all came out empty would compare equal and pass.
    EXPECT_GT(one[i].size(), 1000u) << i;
    EXPECT_EQ(one[i], many[i]) << i;
    EXPECT_EQ(one[i], restarted[i]) << i << ": a restarted note";
  }
}

// A consumer's error stops the render and comes back to the caller; a set
// stop flag starts no note.
TEST(PackThreads, AnErrorOrAStopEndsTheRender) {
  auto module = LoadModule(TOBRIN_MODULE_PATH);
  const ParameterList parameters = ModuleParameters(*module);
  // 4 pads × 4 layers make 16 notes, the bound checked below.
  const std::vector<ParameterValues> pads(4, DefaultValues(parameters));
  const std::vector<VelocityLayer> layers = VelocityLayers(4);
  std::atomic<int> started{0};
  const std::atomic<bool> running{false};
  EXPECT_THROW(RenderPadLayers(*module, pads, layers, 3, 44100, running,
                               [&started](std::size_t job, NoteRender& note) {
                                 ++started;
                                 // Thrown on a rendering thread, yet expected from the
                                 // RenderPadLayers call itself.
                                 if (job == 2) throw std::runtime_error("disk full");
                                 float block[kRenderBlock];
                                 while (note.Next(block) > 0) {
                                 }
                               },
                               {}),
               std::runtime_error);
  // How many notes the other threads had begun by then depends on timing, so only an upper bound
  // holds: some of the 16 must never start.
  EXPECT_LT(started.load(), 16);
  started = 0;
  // The flag is set before the call, which then returns normally instead of throwing.
  const std::atomic<bool> stopped{true};
  RenderPadLayers(*module, pads, layers, 3, 44100, stopped, [&started](std::size_t, NoteRender&) { ++started; }, {});
  EXPECT_EQ(started.load(), 0);
}

// The idle hook runs once on every rendering thread, after the last note
// that thread rendered, also when a stop or an error ended the render (the
// pack syncs its files there).
TEST(PackThreads, EveryThreadRunsTheIdleHookAfterItsLastNote) {
  auto module = LoadModule(TOBRIN_MODULE_PATH);
  const ParameterList parameters = ModuleParameters(*module);
  ParameterValues values = DefaultValues(parameters);
  values[7] = 30;  // AmpLen1:1: short notes
  const std::vector<ParameterValues> pads(3, values);
  const std::vector<VelocityLayer> layers = VelocityLayers(4);
  struct Case {
    int threads;
    bool stopped;
    bool failing;
    std::size_t idleThreads;
  };
  // 3 pads × 4 layers make 12 notes, so 40 requested threads come down to 12. In the stopped case
  // no note starts, but all 3 threads still run the hook.
  for (const Case& c : {Case{4, false, false, 4}, Case{1, false, false, 1}, Case{40, false, false, 12},
                        Case{3, true, false, 3}, Case{3, false, true, 3}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads" + (c.stopped ? ", stopped" : "") + (c.failing ? ", failing" : ""));
    // Guards both maps, which the note callback and the hook change from several threads.
    std::mutex lock;
    // Counts notes that finish on a thread whose hook has already run; it must stay empty.
    std::map<std::thread::id, int> notesAfterIdle;
    std::map<std::thread::id, int> idleCalls;
    const std::atomic<bool> stop{c.stopped};
    auto render = [&] {
      RenderPadLayers(
          *module, pads, layers, c.threads, 44100, stop,
          [&](std::size_t job, NoteRender& note) {
            float block[kRenderBlock];
            while (note.Next(block) > 0) {
            }
            const std::lock_guard<std::mutex> guard(lock);
            if (idleCalls.count(std::this_thread::get_id()) != 0) ++notesAfterIdle[std::this_thread::get_id()];
            // Comes after the bookkeeping, so the failing note is counted too; unwinding releases
            // the lock, and the hooks can still take it.
            if (c.failing && job == 5) throw std::runtime_error("disk full");
          },
          {},
          [&] {
            const std::lock_guard<std::mutex> guard(lock);
            ++idleCalls[std::this_thread::get_id()];
          });
    };
    if (c.failing) {
      EXPECT_THROW(render(), std::runtime_error);
    } else {
      render();
    }
    // The map is keyed by thread, so its size is the number of distinct threads that ran the hook.
    EXPECT_EQ(idleCalls.size(), c.idleThreads);
    for (const auto& [thread, calls] : idleCalls) EXPECT_EQ(calls, 1);
    EXPECT_TRUE(notesAfterIdle.empty());
    EXPECT_EQ(idleCalls.count(std::this_thread::get_id()), 0u) << "the calling thread renders nothing";
  }
}

}  // namespace
}  // namespace tobrin::cli
