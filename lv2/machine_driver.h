// The plugin's use of one machine instance: applying scheduled changes and
// rendering with silence where the machine writes nothing.
#pragma once

#include <cstdint>

#include "host/percussion_machine.h"
#include "lv2/scheduled_change.h"

namespace tobrin::lv2 {

// Applies `change` to `machine` now: Halt, or the block's values through
// ApplyParameters, after which the machine's block holds no-value marks
// again (a Trigger left there would start the note again). Real-time safe.
void ApplyChange(PercussionMachine& machine, const ScheduledChange& change);

// Writes `count` machine samples into `out`, zeros while the machine is not
// playing. Real-time safe.
void RenderOrSilence(PercussionMachine& machine, float* out, uint32_t count);

}  // namespace tobrin::lv2
