// A kit played live: one voice per pad, each at its pad's level with its
// choke group, as the kit's pads play in a pattern, mixed into one quantum.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/kit_file.h"
#include "instrument/pad_voice.h"
#include "params/parameter_table.h"
#include "studio_voice.h"

namespace tobrin::studio {

inline constexpr int32_t kPlayerBlock = 128;  // one audio worklet quantum

class KitPlayer {
 public:
  KitPlayer();
  // Sets pad `pad`'s values (host order), level (hundredths of a dB) and
  // choke group (-1: none; 0..kMaxPads-1). Allocates: call between quanta.
  void SetPad(int32_t pad, const int32_t* values, int32_t levelHundredths, int32_t chokeGroup);
  // Starts pad `pad`'s note at `volume` (Trigger 1..255) at the next render.
  void Trigger(int32_t pad, int32_t volume);
  void Halt();
  // Mixes `count` samples of every sounding pad into Buffer() from `from`.
  // False when no pad sounds (the samples are then zero).
  bool Render(int32_t from, int32_t count);
  float* Buffer() { return mix_; }

 private:
  struct Pad {
    StudioVoice voice;
    std::array<int32_t, kParameterCount> values{};
    std::unique_ptr<tobrin::instrument::PadVoice> player;
    bool sounding = false;
  };
  // The pad's voice as the sequencer's voice interface, for its PadVoice.
  class PadEngine;
  std::array<Pad, tobrin::document::kMaxPads> pads_;
  std::vector<std::unique_ptr<PadEngine>> engines_;
  std::array<tobrin::instrument::ChokeGroup, tobrin::document::kMaxPads> groups_;
  float mix_[kPlayerBlock] = {};
  float scratch_[kPlayerBlock] = {};
};

}  // namespace tobrin::studio
