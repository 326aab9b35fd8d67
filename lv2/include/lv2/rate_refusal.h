// Why an instrument does not run at a host's sample rate, for the host's log.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "params/machine_rate.h"

namespace tobrin::lv2 {

// "cannot run at a sample rate of 100 Hz: ..." for a rate the rate
// converter refused. Allocates: for instantiation only.
inline std::string RateRefusal(double sampleRate) {
  char text[160];
  if (!(std::isfinite(sampleRate) && sampleRate > 0)) {
    std::snprintf(text, sizeof text, "cannot run at a sample rate of %g Hz: not a sample rate", sampleRate);
  } else {
    std::snprintf(text, sizeof text,
                  "cannot run at a sample rate of %.17g Hz: the rate converter from %u Hz does not reach it "
                  "(or memory is exhausted)",
                  sampleRate, kMachineRate);
  }
  return text;
}

}  // namespace tobrin::lv2
