// Plays a kit file with the instrument library's kit player, as the kit
// instrument does at 44100 Hz, for the browser tests to compare the
// worklet's stereo output with: note-ons at given frames (applied before
// the 128-frame quantum they fall in, as the worklet applies messages),
// COUNT frames written as raw native floats, every left frame, then every
// right frame, full scale 1.0.
//
//   tobrin_kit_frames KIT PRESET_FOLDER COUNT OUT.f32 [FRAME:NOTE:VELOCITY ...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "instrument/kit_feed.h"
#include "instrument/kit_loading.h"
#include "instrument/kit_player.h"

namespace {

constexpr uint32_t kQuantum = 128;

struct Note {
  int64_t frame;
  int note;
  int velocity;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "tobrin_kit_frames: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Fail("usage: tobrin_kit_frames KIT PRESET_FOLDER COUNT OUT.f32 [FRAME:NOTE:VELOCITY ...]");
  const auto text = tobrin::instrument::ReadKitText(argv[1]);
  if (!text.Ok()) return Fail(text.Error().Text());
  const auto kit = tobrin::instrument::BuildKit(text.Value(), argv[1], argv[2]);
  if (!kit.Ok()) return Fail(kit.Error().Text());
  const long count = std::strtol(argv[3], nullptr, 10);
  if (count <= 0) return Fail(std::string("COUNT must be a positive number, not '") + argv[3] + "'");
  std::vector<Note> notes;
  for (int i = 5; i < argc; ++i) {
    long long frame = 0;
    int note = 0, velocity = 0;
    if (std::sscanf(argv[i], "%lld:%d:%d", &frame, &note, &velocity) != 3 || frame < 0)
      return Fail(std::string("a note is FRAME:NOTE:VELOCITY, not '") + argv[i] + "'");
    notes.push_back({static_cast<int64_t>(frame), note, velocity});
  }

  auto player = tobrin::instrument::KitPlayer::Create();
  if (!player) return Fail("out of memory");
  tobrin::instrument::KitFeed feed(*player, true);
  feed.Activate();
  tobrin::instrument::KitChange install;
  install.kind = tobrin::instrument::KitChange::Kind::kInstall;
  install.kitSlot = feed.KeepKit(kit.Value());
  feed.Apply(install);

  std::vector<float> left(static_cast<std::size_t>(count)), right(static_cast<std::size_t>(count));
  for (int64_t at = 0; at < count; at += kQuantum) {
    for (const Note& note : notes) {
      if (note.frame < at || note.frame >= at + kQuantum) continue;
      tobrin::instrument::KitChange change;
      change.engineTime = at;
      change.kind = tobrin::instrument::KitChange::Kind::kNoteOn;
      change.note = static_cast<uint8_t>(note.note);
      change.velocity = static_cast<uint8_t>(note.velocity);
      feed.Apply(change);
    }
    const auto n = static_cast<uint32_t>(std::min<int64_t>(kQuantum, count - at));
    const float* const* channels = feed.RenderChannels(n);
    // A null channel is silent: every sample +0.0.
    const auto take = [&](const float* channel, std::vector<float>& side) {
      if (channel != nullptr) std::copy(channel, channel + n, side.begin() + at);
      else std::fill(side.begin() + at, side.begin() + at + n, 0.0f);
    };
    take(channels[0], left);
    take(channels[1], right);
  }
  std::ofstream out(argv[4], std::ios::binary);
  out.write(reinterpret_cast<const char*>(left.data()), static_cast<std::streamsize>(left.size() * sizeof(float)));
  out.write(reinterpret_cast<const char*>(right.data()), static_cast<std::streamsize>(right.size() * sizeof(float)));
  if (!out) return Fail(std::string("cannot write '") + argv[4] + "'");
  return 0;
}
