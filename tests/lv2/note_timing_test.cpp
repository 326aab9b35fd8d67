// Where a note falls at a host rate other than 44100 Hz: a note on a host
// frame starts on the machine sample that frame lies on or just after
// (frame × 44100 / rate, rounded down), whatever the frame's value and
// the block it comes in. Notes once a second therefore play identical
// seconds, and a note one frame later starts at most one machine sample
// later, for both instruments.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/lv2/kit_host.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

constexpr int kSeconds = 4;

// A short sawtooth click on oscillator 2, loud at its first sample and over
// well within a second, so that each second holds one whole note.
const std::vector<ControlAt> kClickControls = {{0, ControlOf("Amp1", 1), 0.0f},
                                               {0, ControlOf("Amp1", 2), 254.0f},
                                               {0, ControlOf("F2wave", 2), 1.0f},
                                               {0, ControlOf("AmpLen1", 2), 20.0f}};
constexpr char kClickKit[] = "tobrin-kit 1\npad click C1 Amp1:1=0 Amp1:2=254 F2wave=1 AmpLen1:2=20\n";
constexpr uint8_t kClickNote = 36;

struct Case {
  double rate;
  uint32_t blockSize;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.rate << " Hz, blocks of " << c.blockSize; }

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::to_string(static_cast<int>(info.param.rate)) + "Hz_block" + std::to_string(info.param.blockSize);
}

// The single-sound instrument's output for notes at `frames`.
std::vector<float> SingleOutput(const Case& c, int64_t length, const std::vector<int64_t>& frames) {
  PluginRunner runner(c.rate);
  EXPECT_TRUE(runner.Valid());
  if (!runner.Valid()) return {};
  for (const ControlAt& setting : kClickControls) runner.Controls()[setting.control] = setting.value;
  std::vector<MidiAt> notes;
  for (const int64_t frame : frames) notes.push_back(NoteOn(frame, 127));
  return runner.Run(length, c.blockSize, notes);
}

// The kit instrument's left output for notes at `frames` (frames since
// activation, from the second on: the kit is sent at frame 0 and arrives
// from the worker a block later).
std::vector<float> KitOutput(const Case& c, int64_t length, const std::vector<int64_t>& frames) {
  KitFiles files;
  KitRunner runner(c.rate);
  EXPECT_TRUE(runner.Valid());
  if (!runner.Valid()) return {};
  std::vector<MidiAt> notes;
  for (const int64_t frame : frames) notes.push_back(NoteOn(frame, 127, kClickNote));
  return runner.Run(length, c.blockSize, notes, {{0, files.Write("click.kit", kClickKit)}}).left;
}

using Output = std::vector<float> (*)(const Case&, int64_t, const std::vector<int64_t>&);

struct Instrument {
  const char* name;
  Output output;
};
constexpr Instrument kInstruments[] = {{"single-sound", SingleOutput}, {"kit", KitOutput}};

// Samples [from, from + count) of `samples`, compared bit for bit.
bool SameBits(const std::vector<float>& a, std::size_t aFrom, const std::vector<float>& b, std::size_t bFrom,
              std::size_t count) {
  if (aFrom + count > a.size() || bFrom + count > b.size()) return false;
  return std::memcmp(a.data() + aFrom, b.data() + bFrom, count * sizeof(float)) == 0;
}

bool Sounds(const std::vector<float>& samples) {
  for (const float sample : samples)
    if (sample > 0.1f || sample < -0.1f) return true;
  return false;
}

class NoteTiming : public ::testing::TestWithParam<Case> {};

TEST_P(NoteTiming, NotesOnceASecondPlayIdenticalSeconds) {
  const Case c = GetParam();
  const auto second = static_cast<int64_t>(c.rate);
  // Seconds 1 to kSeconds, each with a note at its first frame.
  std::vector<int64_t> frames;
  for (int64_t k = 1; k <= kSeconds; ++k) frames.push_back(k * second);
  for (const Instrument& instrument : kInstruments) {
    SCOPED_TRACE(instrument.name);
    const std::vector<float> output = instrument.output(c, (kSeconds + 1) * second, frames);
    ASSERT_EQ(output.size(), static_cast<std::size_t>((kSeconds + 1) * second));
    ASSERT_TRUE(Sounds(output));
    const auto length = static_cast<std::size_t>(second);
    for (std::size_t k = 2; k <= kSeconds; ++k)
      EXPECT_TRUE(SameBits(output, k * length, output, length, length)) << "second " << k;
  }
}

TEST_P(NoteTiming, ANoteOneFrameLaterMovesByAtMostOneMachineSample) {
  const Case c = GetParam();
  const auto second = static_cast<int64_t>(c.rate);
  const int64_t length = second / 2;
  for (const Instrument& instrument : kInstruments) {
    SCOPED_TRACE(instrument.name);
    for (const int64_t frame : {second, 2 * second, 3 * second}) {
      SCOPED_TRACE("note at frame " + std::to_string(frame));
      // Each frame here lies on a machine sample.
      const std::vector<float> onSample = instrument.output(c, frame + length, {frame});
      const std::vector<float> later = instrument.output(c, frame + length, {frame + 1});
      ASSERT_TRUE(Sounds(onSample));
      const auto from = static_cast<std::size_t>(frame);
      const auto count = static_cast<std::size_t>(length - 1);
      if (c.rate > 44100.0) {
        // A host frame is shorter than a machine sample: the frame after
        // one on a machine sample still starts the note there.
        EXPECT_TRUE(SameBits(later, from, onSample, from, count));
      } else {
        // At half the machine's rate every frame lies on a machine sample:
        // one frame later is the same note, one frame later.
        EXPECT_TRUE(SameBits(later, from + 1, onSample, from, count));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, NoteTiming,
                         ::testing::Values(Case{48000.0, 256}, Case{48000.0, 1000}, Case{88200.0, 256},
                                           Case{88200.0, 1000}, Case{96000.0, 256}, Case{96000.0, 1000},
                                           Case{22050.0, 256}, Case{22050.0, 1000}),
                         CaseName);

}  // namespace
}  // namespace tobrin::lv2_test
