#include "instrument/kit_feed.h"

#include <algorithm>

namespace tobrin::instrument {

namespace {

bool Connected(uint32_t mask, std::size_t pad) { return ((mask >> pad) & 1u) != 0; }

}  // namespace

void KitFeed::Activate() {
  if (kitsKept_ != kitsInstalled_) InstallKit(kits_[(kitsKept_ - 1) % kKitSlots]);
  kitsKept_ = kitsInstalled_ = 0;
  player_.Activate();
  stopped_ = false;
}

uint8_t KitFeed::KeepKit(const KitData& kit) {
  if (kitsKept_ - kitsInstalled_ < kKitSlots) ++kitsKept_;
  const auto slot = static_cast<uint8_t>((kitsKept_ - 1) % kKitSlots);
  kits_[slot] = kit;
  return slot;
}

void KitFeed::InstallKit(const KitData& kit) {
  player_.Install(kit);
  for (std::size_t p = 0; p < kKitPads; ++p) {
    levelAtInstall_[p] = Connected(ports_.levelConnected, p) ? ports_.level[p] : 0.0f;
    panAtInstall_[p] = Connected(ports_.panConnected, p) ? ports_.pan[p] : 0.0f;
  }
}

// Each pad's mix from its ports (once moved since the kit was installed)
// or the kit's values; a pad that fades out the previous kit's note keeps
// its mix until it is silent.
void KitFeed::UpdateMix() {
  const KitData& kit = player_.Kit();
  for (std::size_t p = 0; p < kKitPads; ++p) {
    if (player_.MixHeld(p)) continue;
    const float levelPort = Connected(ports_.levelConnected, p) ? ports_.level[p] : levelAtInstall_[p];
    const float panPort = Connected(ports_.panConnected, p) ? ports_.pan[p] : panAtInstall_[p];
    const float kitLevel = p < kit.padCount ? kit.pads[p].levelDb : 0.0f;
    const float kitPan = p < kit.padCount ? kit.pads[p].pan : 0.0f;
    const float level = levelPort != levelAtInstall_[p] ? std::clamp(levelPort, kPadMinLevelDb, kPadMaxLevelDb) : kitLevel;
    const float pan = panPort != panAtInstall_[p] ? std::clamp(panPort, -1.0f, 1.0f) : kitPan;
    if (level == mixLevel_[p] && pan == mixPan_[p]) continue;
    mixLevel_[p] = level;
    mixPan_[p] = pan;
    mix_[p] = MixFor(level, pan);
  }
}

void KitFeed::Apply(const KitChange& change) {
  ports_ = change.ports;
  switch (change.kind) {
    case KitChange::Kind::kPorts:
      UpdateMix();
      break;
    case KitChange::Kind::kNoteOn:
      UpdateMix();  // a pad that was fading out may have become free
      player_.NoteOn(change.note, change.velocity);
      break;
    case KitChange::Kind::kSilence:
      player_.SilenceAll();
      break;
    case KitChange::Kind::kInstall:
      // A kit whose slot a newer one took is skipped: that one comes at the same time.
      if (kitsInstalled_ == kitsKept_ || change.kitSlot != kitsInstalled_ % kKitSlots) break;
      ++kitsInstalled_;
      InstallKit(kits_[change.kitSlot]);
      UpdateMix();
      break;
  }
  stopped_ = false;
}

void KitFeed::RenderTo(const KitOutputs& outputs, uint32_t offset, uint32_t count) {
  player_.Render(outputs, offset, count, mix_);
}

void KitFeed::Render(float* out, uint32_t count) {
  if (count == 0) return;
  const float* const* channels = RenderChannels(count);
  for (uint32_t i = 0; i < count; ++i)
    for (unsigned c = 0; c < kChannels; ++c)
      out[static_cast<std::size_t>(i) * kChannels + c] = channels[c] != nullptr ? channels[c][i] : 0.0f;
}

const float* const* KitFeed::RenderChannels(uint32_t count) {
  for (unsigned c = 0; c < kChannels; ++c) planarPointers_[c] = planar_[c].data();
  if (count == 0) return planarPointers_.data();
  if (stopped_ && skipWhileStopped_) {
    planarPointers_.fill(nullptr);  // zeros on every channel
    player_.Skip(count);
    return planarPointers_.data();
  }
  const bool silentBefore = player_.Silent();
  KitOutputs outputs;
  outputs.left = planar_[0].data();
  outputs.right = planar_[1].data();
  // A pad that does not sound now renders zeros all through: none are written.
  for (std::size_t p = 0; p < kKitPads; ++p) {
    outputs.pads[p] = player_.Sounding(p) ? planar_[2 + p].data() : nullptr;
    planarPointers_[2 + p] = outputs.pads[p];
  }
  player_.Render(outputs, 0, count, mix_);
  // Every pad silent before the render: it wrote zeros, and so will the next.
  stopped_ = silentBefore;
  return planarPointers_.data();
}

}  // namespace tobrin::instrument
