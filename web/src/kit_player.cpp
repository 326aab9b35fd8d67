#include "kit_player.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <new>

#include "params/parameter_block.h"
#include "params/parameter_table.h"

namespace tobrin::studio {

namespace instrument = tobrin::instrument;

std::unique_ptr<StudioKit> StudioKit::Create() {
  std::unique_ptr<StudioKit> kit(new (std::nothrow) StudioKit());
  if (!kit) return nullptr;
  kit->player_ = instrument::KitPlayer::Create();
  if (!kit->player_) return nullptr;
  // Every sample is rendered (no shortcut while stopped): Render itself
  // skips a silent kit.
  kit->feed_.reset(new (std::nothrow) instrument::KitFeed(*kit->player_, false));
  if (!kit->feed_) return nullptr;
  kit->feed_->Activate();
  return kit;
}

void StudioKit::SetPad(int32_t pad, const int32_t* values, int32_t note, int32_t levelHundredths,
                       int32_t panHundredths, int32_t chokeGroup) {
  if (pad < 0 || pad >= static_cast<int32_t>(instrument::kKitPads)) return;
  instrument::KitPadData& data = building_.pads[static_cast<std::size_t>(pad)];
  ClearParameterBlock(data.values);
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (i != kTriggerIndex && values[i] != kParameters[i].noValue)
      WriteParameter(data.values, i, static_cast<uint32_t>(values[i]));
  data.note = static_cast<uint8_t>(note & 127);
  data.chokeGroup = chokeGroup >= 0 && chokeGroup < static_cast<int32_t>(instrument::kKitPads)
                        ? static_cast<int8_t>(chokeGroup)
                        : int8_t{-1};
  // As a kit file's hundredths become the kit instrument's values.
  data.levelDb = static_cast<float>(levelHundredths) / 100.0f;
  data.pan = static_cast<float>(panHundredths) / 100.0f;
}

instrument::KitChange StudioKit::Change(instrument::KitChange::Kind kind) const {
  instrument::KitChange change;  // no level or pan port connected: the kit's own values
  change.engineTime = frame_;
  change.kind = kind;
  return change;
}

void StudioKit::Install(int32_t padCount) {
  building_.padCount = padCount < 0 ? 0u : std::min(static_cast<uint32_t>(padCount), static_cast<uint32_t>(instrument::kKitPads));
  instrument::KitChange change = Change(instrument::KitChange::Kind::kInstall);
  change.kitSlot = feed_->KeepKit(building_);
  feed_->Apply(change);
}

void StudioKit::NoteOn(int32_t note, int32_t velocity) {
  if (note < 0 || note > 127 || velocity < 1 || velocity > 127) return;
  instrument::KitChange change = Change(instrument::KitChange::Kind::kNoteOn);
  change.note = static_cast<uint8_t>(note);
  change.velocity = static_cast<uint8_t>(velocity);
  feed_->Apply(change);
}

void StudioKit::Halt() { feed_->Apply(Change(instrument::KitChange::Kind::kSilence)); }

bool StudioKit::Render(uint32_t count) {
  if (count > kPlayerBlock) return false;
  if (player_->Silent()) {
    player_->Skip(count);
    frame_ += count;
    return false;
  }
  instrument::KitOutputs outputs;
  outputs.left = left_.data();
  outputs.right = right_.data();
  feed_->RenderTo(outputs, 0, count);
  frame_ += count;
  return true;
}

}  // namespace tobrin::studio

using tobrin::studio::StudioKit;

extern "C" {

// A kit player for real-time use, or null; called before audio starts (it allocates).
EMSCRIPTEN_KEEPALIVE StudioKit* studio_kit_player_create() { return StudioKit::Create().release(); }
// Sets a pad of the kit the next studio_kit_player_install plays (see StudioKit::SetPad).
EMSCRIPTEN_KEEPALIVE void studio_kit_player_set_pad(StudioKit* kit, int32_t pad, const int32_t* values, int32_t note,
                                                    int32_t levelHundredths, int32_t panHundredths, int32_t chokeGroup) {
  kit->SetPad(pad, values, note, levelHundredths, panHundredths, chokeGroup);
}
EMSCRIPTEN_KEEPALIVE void studio_kit_player_install(StudioKit* kit, int32_t padCount) { kit->Install(padCount); }
EMSCRIPTEN_KEEPALIVE void studio_kit_player_note_on(StudioKit* kit, int32_t note, int32_t velocity) {
  kit->NoteOn(note, velocity);
}
EMSCRIPTEN_KEEPALIVE void studio_kit_player_halt(StudioKit* kit) { kit->Halt(); }
// Renders `count` (at most 128) frames into the left and right buffers;
// 0, writing nothing, when no pad sounds.
EMSCRIPTEN_KEEPALIVE int32_t studio_kit_player_render(StudioKit* kit, uint32_t count) { return kit->Render(count) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE float* studio_kit_player_left(StudioKit* kit) { return kit->Left(); }
EMSCRIPTEN_KEEPALIVE float* studio_kit_player_right(StudioKit* kit) { return kit->Right(); }

}  // extern "C"
