// run() never allocates or releases memory: counted by the allocation guard,
// which sees the plugin's operator new and the resamplers' allocations too.
#include <gtest/gtest.h>

#include "test_support/allocation_guard.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

// Guards the test below: a counter blind to these allocations would report zero there whatever
// run() did.
TEST(PluginRealtime, TheCounterSeesThePluginsAllocations) {
  // Loads the shared world first, so its one-time allocations fall outside the window.
  PluginWorld::Get();
  test_support::AllocationWindow window;
  { PluginRunner runner(48000.0); }
  EXPECT_GT(window.Close(), 0u);
}

class NoAllocationInRun : public ::testing::TestWithParam<double> {};

TEST_P(NoAllocationInRun, WithNotesHaltsAndControlChanges) {
  std::vector<MidiAt> events;
  // Velocities stay within 1 to 127, since MIDI reads a note on with velocity 0 as a note off.
  // Frame 1111 gives 1 + 95 = 96.
  for (int64_t frame = 0; frame < 40000; frame += 1111) events.push_back(NoteOn(frame, static_cast<uint8_t>(1 + frame % 127)));
  events.push_back(Controller(40000, 123));
  // One frame after the halt, so stopping and restarting are both covered.
  events.push_back(NoteOn(40001, 64));
  const std::vector<ControlAt> changes = {{5000, ControlOf("F2wave", 2), 2.0f}, {7000, ControlOf("Amp1", 2), 254.0f},
                                          {9000, ControlOf("F3mode", 3), 3.0f}, {9500, ControlOf("Amp1", 3), 100.0f}};
  for (const uint32_t blockSize : {1u, 17u, 256u, 1000u}) {
    PluginRunner runner(GetParam());
    ASSERT_TRUE(runner.Valid());
    runner.Run(50000, blockSize, events, changes);
    EXPECT_EQ(runner.AllocationsInRun(), 0u) << "block size " << blockSize;
  }
}

// Covers the machine's own rate and two that need resampling.
INSTANTIATE_TEST_SUITE_P(Rates, NoAllocationInRun, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& rateInfo) { return std::to_string(static_cast<int>(rateInfo.param)); });

}  // namespace
}  // namespace tobrin::lv2_test
