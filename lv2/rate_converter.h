// Playing the machine at a host sample rate other than its fixed 44100 Hz:
// the machine's output is resampled with libsamplerate, and every change is
// applied at the machine sample that corresponds to its host frame, a fixed
// delay ahead of the resampler's read position, so note starts stay sample
// accurate at the cost of that delay, reported as latency.
#pragma once

#include <cstdint>
#include <memory>

#include "module/percussion_machine.h"
#include "lv2/change_queue.h"

typedef struct SRC_STATE_tag SRC_STATE;

namespace tobrin::lv2 {

inline constexpr double kMachineRate = 44100.0;

class RateConverter {
 public:
  // A converter from the machine's rate to `hostRate` (Hz) for `machine`,
  // or null when the rate is out of the resampler's reach or memory is
  // exhausted. Allocates everything the converter will ever need.
  static std::unique_ptr<RateConverter> Create(PercussionMachine& machine, double hostRate);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Returns to time zero: empty queue, empty resampler history. Real-time safe.
  void Reset();

  // Host frames between a change's frame and its first effect in the output.
  uint32_t LatencyFrames() const { return latencyFrames_; }

  // Schedules `change` for host frame `hostFrame` (counted from Reset; never
  // less than an earlier call's). Applies it at once when the queue is full.
  // Real-time safe.
  void Schedule(int64_t hostFrame, ScheduledChange change);

  // Writes the next `count` host-rate samples into `out`. Real-time safe.
  void Render(float* out, uint32_t count);

 private:
  RateConverter(PercussionMachine& machine, double hostRate);
  // libsamplerate's input callback: renders the next machine samples, up to
  // the next scheduled change, after applying the changes that are due.
  static long SupplyInput(void* self, float** data);

  static constexpr int64_t kSupplyChunk = 32;  // machine samples per callback at most

  PercussionMachine& machine_;
  double ratio_;          // host rate / machine rate
  int64_t delay_;         // machine samples between a change's time and its application
  uint32_t latencyFrames_;
  SRC_STATE* resampler_ = nullptr;
  int64_t enginePosition_ = 0;  // machine samples rendered since Reset
  ChangeQueue queue_;
  float supplyBuffer_[kSupplyChunk]{};
};

}  // namespace tobrin::lv2
