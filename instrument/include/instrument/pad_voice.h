// A kit's pad in the sequencer: a voice played at the pad's level whose
// note is cut, with a short fade, when another pad of its choke group
// starts one.
#pragma once

#include <cstdint>
#include <vector>

#include "document/pattern_sequencer.h"

namespace tobrin::instrument {

// The fade of a choked pad: 5 ms at 44100 Hz, short enough to read as a
// cut and long enough not to click (stopping the machine outright would).
inline constexpr int32_t kChokeFadeSamples = 221;

// The gain of the choke fade's sample `done` (1..kChokeFadeSamples, counted
// from the cut): a straight line that reaches 0 on the fade's last sample.
constexpr double ChokeFadeGain(int32_t done) {
  return static_cast<double>(kChokeFadeSamples - done) / kChokeFadeSamples;
}

class PadVoice;

// The pads that silence each other.
struct ChokeGroup {
  std::vector<PadVoice*> members;
};

// Wraps `inner`. Every rendered sample is multiplied by `gain` (a gain of
// exactly 1 leaves the samples as they are). A Trigger written through
// SetValue marks the pad as struck this tick; its Apply then starts the
// choke fade on every member of `group` not struck in the same tick. A
// choked pad fades linearly to 0 over kChokeFadeSamples and stays silent
// (its machine keeps running unheard) until its next note.
class PadVoice final : public tobrin::document::SequencedVoice {
 public:
  PadVoice(tobrin::document::SequencedVoice& inner, int triggerIndex, double gain, ChokeGroup* group);
  PadVoice(const PadVoice&) = delete;
  PadVoice& operator=(const PadVoice&) = delete;

  void SetValue(int index, int64_t value) override;
  void Apply() override;
  bool Render(float* buffer, int32_t count) override;

 private:
  void Choke();

  tobrin::document::SequencedVoice& inner_;
  int triggerIndex_;
  double gain_;
  ChokeGroup* group_;
  bool struck_ = false;   // a note starts at this tick's Apply
  bool fading_ = false;
  bool silenced_ = false;
  int32_t fadeDone_ = 0;  // samples of the fade rendered so far
  float scratch_[tobrin::document::kSequencerBlock];
};

}  // namespace tobrin::instrument
