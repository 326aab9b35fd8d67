#include "kit_player.h"

#include <emscripten/emscripten.h>

#include <algorithm>

#include "engine/engine.h"

namespace tobrin::studio {

class KitPlayer::PadEngine final : public tobrin::document::SequencedVoice {
 public:
  explicit PadEngine(StudioVoice& voice) : voice_(voice) {}
  void SetValue(int index, int64_t value) override {
    WriteParameter(voice_.block, static_cast<std::size_t>(index), static_cast<uint32_t>(value));
  }
  void Apply() override { voice_.Apply(); }
  bool Render(float* buffer, int32_t count) override { return RenderVoice(voice_.voice, buffer, count); }

 private:
  StudioVoice& voice_;
};

KitPlayer::KitPlayer() {
  for (std::size_t p = 0; p < pads_.size(); ++p) {
    engines_.push_back(std::make_unique<PadEngine>(pads_[p].voice));
    pads_[p].player = std::make_unique<tobrin::instrument::PadVoice>(*engines_[p], static_cast<int>(kTriggerIndex), 1.0, nullptr);
  }
}

void KitPlayer::SetPad(int32_t pad, const int32_t* values, int32_t levelHundredths, int32_t chokeGroup) {
  if (pad < 0 || pad >= static_cast<int32_t>(pads_.size())) return;
  auto& p = pads_[static_cast<std::size_t>(pad)];
  std::copy(values, values + kParameterCount, p.values.begin());
  tobrin::document::KitPad level;
  level.levelHundredths = levelHundredths;
  for (auto& group : groups_) std::erase(group.members, p.player.get());
  tobrin::instrument::ChokeGroup* group =
      chokeGroup >= 0 && chokeGroup < static_cast<int32_t>(groups_.size()) ? &groups_[static_cast<std::size_t>(chokeGroup)] : nullptr;
  p.player = std::make_unique<tobrin::instrument::PadVoice>(*engines_[static_cast<std::size_t>(pad)], static_cast<int>(kTriggerIndex),
                                                          level.Gain(), group);
  p.sounding = false;
}

void KitPlayer::Trigger(int32_t pad, int32_t volume) {
  if (pad < 0 || pad >= static_cast<int32_t>(pads_.size())) return;
  auto& p = pads_[static_cast<std::size_t>(pad)];
  for (std::size_t i = 1; i < kParameterCount; ++i)
    if (p.values[i] != kParameters[i].noValue) p.player->SetValue(static_cast<int>(i), p.values[i]);
  p.player->SetValue(static_cast<int>(kTriggerIndex), volume);
  p.player->Apply();
  p.sounding = true;
}

void KitPlayer::Halt() {
  for (auto& p : pads_) {
    HaltVoice(p.voice.voice);
    p.sounding = false;
  }
}

bool KitPlayer::Render(int32_t from, int32_t count) {
  std::fill(mix_ + from, mix_ + from + count, 0.0f);
  bool any = false;
  for (auto& p : pads_) {
    if (!p.sounding) continue;
    p.sounding = p.player->Render(scratch_, count);
    if (!p.sounding) continue;  // a silent Render writes nothing
    for (int32_t n = 0; n < count; ++n) mix_[from + n] += scratch_[n];
    any = true;
  }
  return any;
}

}  // namespace tobrin::studio

using tobrin::studio::KitPlayer;

extern "C" {

// A kit player for real-time use; called before audio starts (it allocates).
EMSCRIPTEN_KEEPALIVE KitPlayer* studio_kit_player_create() { return new KitPlayer; }
EMSCRIPTEN_KEEPALIVE void studio_kit_player_set_pad(KitPlayer* player, int32_t pad, const int32_t* values, int32_t levelHundredths,
                                                    int32_t chokeGroup) {
  player->SetPad(pad, values, levelHundredths, chokeGroup);
}
EMSCRIPTEN_KEEPALIVE void studio_kit_player_trigger(KitPlayer* player, int32_t pad, int32_t volume) { player->Trigger(pad, volume); }
EMSCRIPTEN_KEEPALIVE void studio_kit_player_halt(KitPlayer* player) { player->Halt(); }
// Mixes `count` samples from `from` (from + count at most 128) into
// studio_kit_player_buffer(); 0 when no pad sounds.
EMSCRIPTEN_KEEPALIVE int32_t studio_kit_player_render_into(KitPlayer* player, int32_t from, int32_t count) {
  if (from < 0 || count < 0 || count > tobrin::studio::kPlayerBlock - from) return 0;
  return player->Render(from, count) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE float* studio_kit_player_buffer(KitPlayer* player) { return player->Buffer(); }

}  // extern "C"
