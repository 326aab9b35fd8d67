// The kit auditioned live in the worklet: the instrument library's kit
// player driven through its feed, as the LV2 kit instrument and `tobrin
// live` drive them: notes by MIDI note at Trigger = 2 × velocity, the pads
// rendered together in lanes where the engine can, each at its level and
// pan on a stereo pair, choke groups as the kit gives them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "instrument/kit_data.h"
#include "instrument/kit_feed.h"
#include "instrument/kit_player.h"

namespace tobrin::studio {

inline constexpr uint32_t kPlayerBlock = 128;  // one audio worklet quantum

class StudioKit {
 public:
  // The player with all its machines, or null when memory is exhausted.
  // Allocates: called before audio starts.
  static std::unique_ptr<StudioKit> Create();

  // Sets pad `pad` (0 .. kKitPads-1) of the kit that Install plays next:
  // its values (one per parameter, host order; Trigger is ignored), MIDI
  // note, level in hundredths of a dB, pan in hundredths (-100 left .. 100
  // right) and choke group (-1: none). Out-of-range pads are ignored.
  void SetPad(int32_t pad, const int32_t* values, int32_t note, int32_t levelHundredths, int32_t panHundredths,
              int32_t chokeGroup);
  // Plays the first `padCount` pads set from now on; pads that sound fade
  // out as a choke does and take their new values once silent.
  void Install(int32_t padCount);
  // A note-on: the pad with `note` plays at Trigger = 2 × velocity.
  void NoteOn(int32_t note, int32_t velocity);
  // Halts every pad at once.
  void Halt();
  // Renders the next `count` (at most kPlayerBlock) frames into Left() and
  // Right(), full scale 1.0; false, writing nothing, when no pad sounds.
  bool Render(uint32_t count);
  float* Left() { return left_.data(); }
  float* Right() { return right_.data(); }

 private:
  StudioKit() = default;
  tobrin::instrument::KitChange Change(tobrin::instrument::KitChange::Kind kind) const;

  std::unique_ptr<tobrin::instrument::KitPlayer> player_;
  std::unique_ptr<tobrin::instrument::KitFeed> feed_;
  tobrin::instrument::KitData building_{};
  int64_t frame_ = 0;  // frames rendered, the feed's time line
  std::array<float, kPlayerBlock> left_{}, right_{};
};

}  // namespace tobrin::studio
