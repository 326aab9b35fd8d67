// One change to the machine at a point of its own (44100 Hz) time line:
// a parameter block to apply (changed controls, or a note's Trigger) or a halt.
#pragma once

#include <cstdint>

#include "params/parameter_block.h"

namespace tobrin::instrument {

struct ScheduledChange {
  int64_t engineTime = 0;  // machine samples since activation
  bool halt = false;       // true: Halt, the block is not used
  ParameterBlock block{};  // values to apply; no-value marks elsewhere
};

}  // namespace tobrin::instrument
