// Host frames and machine samples on one time line, both counted from the
// same zero: where a host frame falls among the machine's samples and back.
// For an integer host rate both directions are exact integer arithmetic, so
// a frame that lies on a machine sample maps to that sample whatever its
// distance from zero.
#pragma once

#include <cstdint>

namespace tobrin::resample {

class MachineClock {
 public:
  // For a host running at `hostRate` Hz (positive and finite).
  explicit MachineClock(double hostRate);

  double HostRate() const { return hostRate_; }

  // The machine sample that host frame `frame` (>= 0) lies on, or else the
  // last one before it: floor(frame × machine rate / host rate).
  int64_t MachineSampleAt(int64_t frame) const;

  // The host frames that lie before machine time `samples` (>= 0):
  // ceil(samples × host rate / machine rate), the frames f with
  // MachineSampleAt(f) < samples.
  int64_t FramesBefore(int64_t samples) const;

 private:
  double hostRate_;
  int64_t integerRate_;  // hostRate_ when it is a whole number of Hz, else 0
};

}  // namespace tobrin::resample
