/*
 * Drives a percussion machine by applying scheduled changes to it and rendering it into scaled
 * floats, with silence in place of a failed render.
 */
#include "instrument/machine_driver.h"

#include <algorithm>

namespace tobrin::instrument {

void ApplyChange(PercussionMachine& machine, const ScheduledChange& change) {
  if (change.halt) {
    machine.Halt();
    return;
  }
  machine.parameterBlock = change.block;
  machine.ApplyParameters();
  // Emptied once applied, so that the next change starts from a clear block.
  ClearParameterBlock(machine.parameterBlock);
}

bool RenderOrSilence(PercussionMachine& machine, float* out, uint32_t count) {
  if (count == 0) return true;
  if (!machine.Render(out, static_cast<int32_t>(count), 0)) {
    std::fill(out, out + count, 0.0f);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) out[i] *= kOutputScale;
  return true;
}

}  // namespace tobrin::instrument
