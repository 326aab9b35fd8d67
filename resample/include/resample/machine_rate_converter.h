// The one sample rate converter of the machine's 44100 Hz output, shared by
// the tool's playback and the LV2 plugins so all sound the same. It writes
// host frames on demand and reads what it needs of the machine's samples
// from a MachineSource, applying the source's changes at their machine
// times, a fixed delay ahead of the resampler's read position, so that note
// starts stay sample accurate at the cost of that delay, reported as
// latency. Which resampler runs is its own affair: our fixed-ratio
// polyphase resampler where the two rates have a short common period, else
// a variable-ratio one.
//
// Silence costs nothing where the caller asks for it: once the source has
// stopped and the resampler holds only zeros, SkipIfDrained takes frames
// as zeros without calling either, and before the next change the
// resampler is brought to exactly the state it would have reached by
// resampling those zeros, so the output stays the same bit for bit. With
// the shortcut, each channel that holds and receives only zeros also
// costs no filtering (on the fixed-ratio resampler), with the same bits.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "resample/machine_clock.h"
#include "resample/windowed_sinc.h"

namespace tobrin::resample {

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

// The machine's side of the converter: its samples and the changes waiting
// for their machine times. Every call comes from the thread that calls the
// converter and must be real-time safe.
class MachineSource {
 public:
  static constexpr int64_t kNoChange = std::numeric_limits<int64_t>::max();

  virtual ~MachineSource() = default;
  // The machine time (samples since Reset) of the earliest change still
  // waiting, or kNoChange.
  virtual int64_t NextChangeTime() const = 0;
  // Applies that earliest change; only while one waits.
  virtual void ApplyNextChange() = 0;
  // Writes the next `count` machine samples (channels interleaved).
  virtual void RenderSamples(float* interleaved, uint32_t count) = 0;
  // Where the source keeps planar buffers of its own: renders the next
  // `count` (at most 1024) machine samples into them and returns one
  // pointer per channel, valid until the next call, or a null one for a
  // channel whose `count` samples are all +0.0; the converter then calls
  // this instead of RenderSamples. Null where it has none.
  virtual const float* const* RenderChannels(uint32_t count) {
    (void)count;
    return nullptr;
  }
  virtual bool RendersChannels() const { return false; }
  // Whether every further sample is 0 until the next change is applied.
  virtual bool Stopped() const = 0;
};

class MachineRateConverter {
 public:
  // A converter of `channels` interleaved channels from the machine's rate
  // to `hostRate` (Hz) that reads `source`, or null when the rate is out of
  // reach or memory is exhausted. Builds without the variable-ratio
  // resampler (WebAssembly) reach only the rates with a short common
  // period. With `skipWhileStopped` the silence shortcuts apply (the whole
  // converter's and each channel's); without, everything is computed, as a
  // reference. Allocates; the converter it returns never does again.
  static std::unique_ptr<MachineRateConverter> Create(double hostRate, unsigned channels, MachineSource& source,
                                                      bool skipWhileStopped);
  virtual ~MachineRateConverter() = default;
  MachineRateConverter(const MachineRateConverter&) = delete;
  MachineRateConverter& operator=(const MachineRateConverter&) = delete;

  const MachineClock& Clock() const { return clock_; }
  // Host frames between a change's frame and its first effect in the output.
  uint32_t LatencyFrames() const { return latencyFrames_; }

  // Returns to time zero with an empty history: host frame n then stands
  // for machine time n × machine rate / host rate. Real-time safe.
  virtual void Reset() = 0;

  // The machine time at which a change for host frame `hostFrame` (counted
  // from Reset; never less than an earlier call's) takes effect: the
  // machine sample the frame lies on or last passed, plus the delay. Call
  // it just before the change joins the source's queue; it first brings
  // skipped silence up to date. Real-time safe.
  virtual int64_t ChangeTime(int64_t hostFrame) = 0;

  // While the silence shortcut holds, takes the next `count` host frames as
  // zeros, writing nothing, and returns true; the caller writes the zeros.
  // Else returns false and does nothing. Real-time safe.
  virtual bool SkipIfDrained(uint32_t count) = 0;

  // Writes the next `count` host frames into `out` (channels interleaved).
  // Real-time safe.
  virtual void Render(float* out, uint32_t count) = 0;

  // The same with each channel written to its own buffer: outs[c] for
  // channel c, `count` frames; a channel not wanted (SetWantedChannels) may
  // have a null pointer. Real-time safe.
  virtual void RenderPlanar(float* const* outs, uint32_t count) = 0;

  // The channels that are wanted, bit c for channel c: the others need not
  // be converted, and their places in Render's output may be left as they
  // are. A channel that is wanted again starts from a history of zeros
  // where it was not converted. Where the resampler cannot leave channels
  // out, every one is converted. Real-time safe.
  virtual void SetWantedChannels(uint32_t mask) = 0;

  // How many host frames from Reset on can be written before the source is
  // asked for more than its first `samples` machine samples.
  int64_t FramesReadableFrom(int64_t samples) const;

 protected:
  MachineRateConverter(double hostRate, uint32_t historyLength);
  // Machine samples the converter reads for the host frames [0, frames).
  int64_t SamplesReadFor(int64_t frames) const;

  MachineClock clock_;
  uint32_t historyLength_;  // machine samples the filter spans
  int64_t delay_ = 0;       // machine samples between a change's time and its application
  uint32_t latencyFrames_ = 0;
};

}  // namespace tobrin::resample
