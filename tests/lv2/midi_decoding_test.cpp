// Malformed and unusual MIDI through both instruments: each event of the
// table, sent after a note is already sounding, must do in the single-sound
// instrument and in the kit instrument exactly what its well-formed
// equivalent does (a note at a velocity, a silence, or nothing at all).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/lv2/kit_host.h"
#include "tests/lv2/plugin_host.h"

namespace tobrin::lv2_test {
namespace {

struct MidiCase {
  std::vector<uint8_t> bytes;
  enum { Ignored, Plays, Silences } effect;
  uint8_t velocity = 0;  // Plays: the velocity it plays at
};

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    char part[4];
    std::snprintf(part, sizeof part, "%02X ", b);
    text += part;
  }
  return text;
}

const std::vector<MidiCase> kCases = {
    {{0x90, 0x24, 0x64}, MidiCase::Plays, 100},
    {{0x9F, 0x24, 0x7F}, MidiCase::Plays, 127},        // channel 16, top velocity
    {{0x90, 0x24, 0x01, 0x7F}, MidiCase::Plays, 1},    // bytes after the message are not read
    {{0x90, 0x24, 0x80}, MidiCase::Ignored},            // velocity byte with its top bit set
    {{0x90, 0xA4, 0xFF}, MidiCase::Ignored},            // note and velocity bytes with it set
    {{0x90, 0xA4, 0x40}, MidiCase::Ignored},            // note byte with it set
    {{0x90, 0x24, 0xF8}, MidiCase::Ignored},            // a real-time byte where data belongs
    {{0x90, 0x24, 0x00}, MidiCase::Ignored},            // velocity 0: a note-off
    {{0x80, 0x24, 0x40}, MidiCase::Ignored},            // note-off
    {{0x90, 0x24}, MidiCase::Ignored},                  // too short
    {{0x24, 0x64}, MidiCase::Ignored},                  // running status: no status byte
    {{0x24, 0x64, 0x40}, MidiCase::Ignored},            // data bytes only
    {{0xF8}, MidiCase::Ignored},                        // clock
    {{0xF0, 0x7E, 0x24, 0x64, 0xF7}, MidiCase::Ignored},  // system exclusive
    {{0xA0, 0x24, 0x40}, MidiCase::Ignored},            // aftertouch
    {{0xB0, 0x78, 0x00}, MidiCase::Silences},           // All Sound Off
    {{0xB5, 0x7B, 0x00}, MidiCase::Silences},           // All Notes Off, channel 6
    {{0xB0, 0x78, 0x80}, MidiCase::Ignored},            // value byte with its top bit set
    {{0xB0, 0xF8, 0x00}, MidiCase::Ignored},            // controller byte with it set
    {{0xB0, 0x07, 0x40}, MidiCase::Ignored},            // another controller
};

// What the case must sound like: the first note, then the case's
// well-formed equivalent at frame 500.
std::vector<MidiAt> Equivalent(const MidiCase& c) {
  std::vector<MidiAt> events = {NoteOn(0, 90, 36)};
  if (c.effect == MidiCase::Plays) events.push_back(NoteOn(500, c.velocity, 36));
  if (c.effect == MidiCase::Silences) events.push_back(Controller(500, 120));
  return events;
}

std::vector<MidiAt> Sent(const MidiCase& c) { return {NoteOn(0, 90, 36), MidiAt{500, c.bytes}}; }

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(MalformedMidi, BothInstrumentsDoWhatTheWellFormedEquivalentDoes) {
  KitFiles files;
  const std::string kit = files.Write("one.kit", "tobrin-kit 1\npad a C1 F1=300 AmpLen1:1=30\n");
  for (const MidiCase& c : kCases) {
    std::vector<float> single[2];
    KitAudio kitAudio[2];
    for (int run = 0; run < 2; ++run) {
      const std::vector<MidiAt> events = run == 0 ? Sent(c) : Equivalent(c);
      PluginRunner plugin(44100.0);
      ASSERT_TRUE(plugin.Valid());
      single[run] = plugin.Run(6000, 256, events);
      EXPECT_EQ(plugin.AllocationsInRun(), 0u);
      KitRunner kitRunner(44100.0);
      ASSERT_TRUE(kitRunner.Valid());
      Load(kitRunner, kit);
      kitAudio[run] = kitRunner.Run(6000, 256, events);
      EXPECT_EQ(kitRunner.AllocationsInRun(), 0u);
    }
    EXPECT_TRUE(SameBits(single[0], single[1])) << "single instrument: " << Hex(c.bytes);
    EXPECT_TRUE(SameBits(kitAudio[0].pads[0], kitAudio[1].pads[0])) << "kit instrument: " << Hex(c.bytes);
    EXPECT_TRUE(SameBits(kitAudio[0].left, kitAudio[1].left)) << "kit instrument: " << Hex(c.bytes);
  }
}

}  // namespace
}  // namespace tobrin::lv2_test
