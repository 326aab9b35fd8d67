// The kit as the plugin plays it, on the pads' own (44100 Hz) time line:
// note-ons, halts, kit swaps and the level and pan ports' values applied as
// changes, each pad's mix worked out from those values, and the stereo mix
// and the pad outputs rendered together. The rate converter plays it as 18
// channels (planar); at 44100 Hz the plugin renders it straight into the
// host's buffers. Everything here is real-time safe.
#pragma once

#include <array>
#include <cstdint>

#include "instrument/kit_data.h"
#include "instrument/kit_player.h"

namespace tobrin::instrument {

// The level and pan ports of one run, as the run found them.
struct KitPortValues {
  std::array<float, kKitPads> level{}, pan{};
  uint32_t levelConnected = 0, panConnected = 0;  // bit p: pad p's port is connected
};

// One change to the kit at a time of its own time line.
struct KitChange {
  enum class Kind : uint8_t { kPorts, kNoteOn, kSilence, kInstall };
  int64_t engineTime = 0;  // pad samples since activation
  Kind kind = Kind::kPorts;
  uint8_t note = 0, velocity = 0;  // kNoteOn
  uint8_t kitSlot = 0;             // kInstall: which of the feed's kit slots
  KitPortValues ports;             // every change carries its run's port values
};

class KitFeed {
 public:
  using Change = KitChange;
  // Left, right, then pad 1 … 16, interleaved.
  static constexpr unsigned kChannels = 2 + kKitPads;
  static constexpr uint32_t kKitSlots = 4;
  // Pad samples per Render call at most.
  static constexpr uint32_t kMaxRender = 1024;

  // `skipWhileStopped` false renders every sample, as a reference for the
  // shortcut (the output is the same bit for bit).
  KitFeed(KitPlayer& player, bool skipWhileStopped) : player_(player), skipWhileStopped_(skipWhileStopped) {}

  // The player's Activate, a kit still waiting for its time installed
  // first; not known to be stopped.
  void Activate();

  // Keeps `kit` for an kInstall change and returns its slot. With every slot
  // waiting, the newest waiting kit is replaced (kits that arrive together
  // are installed at one time anyway).
  uint8_t KeepKit(const KitData& kit);

  // Applies `change` now: its port values, each pad's mix, then the note,
  // halt or kit.
  void Apply(const KitChange& change);

  // Renders the next `count` samples into `outputs` (frames [offset,
  // offset + count) of its buffers), as KitPlayer::Render does.
  void RenderTo(const KitOutputs& outputs, uint32_t offset, uint32_t count);

  // Writes the next `count` (at most kMaxRender) frames of kChannels
  // interleaved samples into `out`; zeros without calling the player's
  // machines once every pad was silent for a whole render.
  void Render(float* out, uint32_t count);
  // The same into the feed's own planar buffers: one pointer per channel,
  // valid until the next call, null for a channel whose samples are all
  // +0.0 (a pad that does not sound; all of them once stopped).
  const float* const* RenderChannels(uint32_t count);

  // Whether the last render found every pad silent and no change has come
  // since: every further sample is 0 until the next Apply.
  bool Stopped() const { return stopped_; }
  bool SkipsWhileStopped() const { return skipWhileStopped_; }

 private:
  void InstallKit(const KitData& kit);
  void UpdateMix();

  KitPlayer& player_;
  bool skipWhileStopped_;
  bool stopped_ = false;
  KitPortValues ports_{};
  // The level and pan port values when the current kit was installed: a
  // port that still holds its value leaves the pad at the kit file's value.
  std::array<float, kKitPads> levelAtInstall_{}, panAtInstall_{};
  std::array<float, kKitPads> mixLevel_{}, mixPan_{};  // what `mix_` was computed from
  std::array<PadMix, kKitPads> mix_{};
  std::array<KitData, kKitSlots> kits_{};
  uint32_t kitsKept_ = 0, kitsInstalled_ = 0;  // counts since Restart
  std::array<std::array<float, kMaxRender>, kChannels> planar_{};
  std::array<const float*, kChannels> planarPointers_{};
};

}  // namespace tobrin::instrument
