// The one sample rate converter of the machine's 44100 Hz output, shared by
// the tool's playback and the LV2 plugin so both sound the same: one
// zita-resampler filter, the fixed-ratio resampler where the two rates have
// a short common period, else the variable-ratio one.
#pragma once

#include <zita-resampler/resampler.h>
#include <zita-resampler/vresampler.h>

#include <cstdint>
#include <memory>

namespace tobrin::resample {

inline constexpr unsigned kMachineRateHz = 44100;

// Half the resampler's filter, in machine samples at ratios of 1 and above,
// and its cutoff relative to the machine's Nyquist frequency. 24 at 0.92
// keeps every image and alias of a tone up to 18 kHz more than 110 dB below
// it, with the passband flat to 0.02 dB at 18 kHz; 16 and 20 lose either
// the passband or the stopband, 32 costs 10 % more for nothing audible.
inline constexpr unsigned kFilterHalfLength = 24;
inline constexpr double kFilterCutoff = 0.92;

class ZitaConverter {
 public:
  // A converter of `channels` interleaved channels from the machine's rate
  // to `outputRate` (Hz), or null when the rate is out of the resampler's
  // reach or memory is exhausted. Allocates; the converter it returns never
  // does again.
  static std::unique_ptr<ZitaConverter> Create(double outputRate, unsigned channels = 1);

  // Exactly one of the two is set.
  Resampler* Fixed() { return fixed_.get(); }
  VResampler* Variable() { return variable_.get(); }
  const Resampler* Fixed() const { return fixed_.get(); }

  // Output rate / machine rate.
  double Ratio() const { return ratio_; }
  // Machine samples the filter spans.
  uint32_t HistoryLength() const { return historyLength_; }
  // Output frames of one resampler period and the machine samples it reads
  // (fixed ratio only; zero otherwise).
  uint32_t PeriodFrames() const { return periodFrames_; }
  uint32_t PeriodSamples() const { return periodSamples_; }

  // Empties the history and fills it with the zeros that align output with
  // input: output frame n then stands for machine time n / Ratio(). Leaves
  // no input or output pending. Real-time safe.
  void Prefill();

 private:
  ZitaConverter() = default;

  double ratio_ = 1.0;
  std::unique_ptr<Resampler> fixed_;
  std::unique_ptr<VResampler> variable_;
  uint32_t historyLength_ = 0;
  uint32_t periodFrames_ = 0;
  uint32_t periodSamples_ = 0;
};

}  // namespace tobrin::resample
