// The one sample rate converter of the machine's 44100 Hz output, shared by
// the tool's playback and the LV2 plugins so all sound the same: our own
// fixed-ratio polyphase resampler where the two rates have a short common
// period, else zita-resampler's variable-ratio one.
#pragma once

#include <zita-resampler/vresampler.h>

#include <cstdint>
#include <memory>

#include "resample/polyphase_resampler.h"

namespace tobrin::resample {

inline constexpr unsigned kMachineRateHz = 44100;

// The fixed-ratio filter, for ratios of 1 and above (below, it widens as
// the passband narrows): 32 taps, the cutoff just below the machine's
// Nyquist frequency. It keeps every image and alias of a tone up to 18 kHz
// more than 100 dB below it with the passband flat to 0.02 dB at 18 kHz;
// a wider cutoff or a gentler window loses 5 dB of that, 40 taps gain
// 8 dB for a quarter more work.
inline constexpr FilterShape kFixedFilter{32, 0.98, 10.0};

// The variable-ratio resampler's half length in machine samples and its
// cutoff relative to the machine's Nyquist frequency.
inline constexpr unsigned kVariableHalfLength = 24;
inline constexpr double kVariableCutoff = 0.92;

class MachineRateConverter {
 public:
  // A converter of `channels` interleaved channels from the machine's rate
  // to `outputRate` (Hz), or null when the rate is out of reach or memory
  // is exhausted. Allocates; the converter it returns never does again.
  static std::unique_ptr<MachineRateConverter> Create(double outputRate, unsigned channels = 1);

  // Exactly one of the two is set.
  PolyphaseResampler* Fixed() { return fixed_.get(); }
  VResampler* Variable() { return variable_.get(); }
  const PolyphaseResampler* Fixed() const { return fixed_.get(); }

  // Output rate / machine rate.
  double Ratio() const { return ratio_; }
  // Machine samples the filter spans.
  uint32_t HistoryLength() const {
    return fixed_ ? fixed_->inpsize() : static_cast<uint32_t>(variable_->inpsize());
  }

  // Empties the history and fills it with the zeros that align output with
  // input: output frame n then stands for machine time n / Ratio(). Leaves
  // no input or output pending. Real-time safe.
  void Prefill();

 private:
  MachineRateConverter() = default;

  double ratio_ = 1.0;
  std::unique_ptr<PolyphaseResampler> fixed_;
  std::unique_ptr<VResampler> variable_;
};

}  // namespace tobrin::resample
