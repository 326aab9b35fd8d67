/*
 * Wraps a sequenced voice with a gain and a choke group. SetValue notes a strike, Apply revives
 * this voice and chokes the others in its group, and Render applies gain and fade and then leaves
 * a choked voice silent until its next strike.
 */
#include "instrument/pad_voice.h"

namespace tobrin::instrument {

PadVoice::PadVoice(tobrin::document::SequencedVoice& inner, int triggerIndex, double gain, ChokeGroup* group)
    : inner_(inner), triggerIndex_(triggerIndex), gain_(gain), group_(group), scratch_() {
  // The group holds this object's address, so the voice must stay in place while the group is
  // used.
  if (group_ != nullptr) group_->members.push_back(this);
}

void PadVoice::SetValue(int index, int64_t value) {
  if (index == triggerIndex_ && value != 0) struck_ = true;
  inner_.SetValue(index, value);
}

void PadVoice::Apply() {
  if (struck_) {
    fading_ = false;
    silenced_ = false;
    // struck_ lasts until Render, so pads struck for the same run do not choke each other.
    if (group_ != nullptr)
      for (PadVoice* other : group_->members)
        if (other != this && !other->struck_) other->Choke();
  }
  inner_.Apply();
}

void PadVoice::Choke() {
  // A repeated choke does not restart a running fade.
  if (silenced_ || fading_) return;
  fading_ = true;
  fadeDone_ = 0;
}

bool PadVoice::Render(float* buffer, int32_t count) {
  struck_ = false;
  if (silenced_) {
    // The inner voice still advances while silenced; its output is discarded.
    inner_.Render(scratch_, count);
    return false;
  }
  if (!inner_.Render(buffer, count)) {
    if (fading_) {  // the note ended by itself during the fade
      fading_ = false;
      silenced_ = true;
    }
    return false;
  }
  if (fading_) {
    for (int32_t i = 0; i < count; ++i) {
      // The fade can end inside a run; the remaining samples become zero.
      if (fadeDone_ >= kChokeFadeSamples) {
        buffer[i] = 0.0f;
        continue;
      }
      ++fadeDone_;
      buffer[i] = static_cast<float>(static_cast<double>(buffer[i]) * gain_ * ChokeFadeGain(fadeDone_));
    }
    if (fadeDone_ >= kChokeFadeSamples) {
      fading_ = false;
      silenced_ = true;
    }
  } else if (gain_ != 1.0) {
    for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<float>(static_cast<double>(buffer[i]) * gain_);
  }
  return true;
}

}  // namespace tobrin::instrument
