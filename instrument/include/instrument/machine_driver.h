// The plugin's use of one machine instance: applying scheduled changes and
// rendering at the audio full scale of LV2 hosts, with silence where the
// machine writes nothing.
#pragma once

#include <cstdint>

#include "module/percussion_machine.h"
#include "instrument/scheduled_change.h"

namespace tobrin::instrument {

// Applies `change` to `machine` now: Halt, or the block's values through
// ApplyParameters, after which the machine's block holds no-value marks
// again (a Trigger left there would start the note again). Real-time safe.
void ApplyChange(PercussionMachine& machine, const ScheduledChange& change);

// The machine writes samples on the 16-bit scale (a full-scale table entry is
// 32767); hosts expect full scale at 1.0. Scaling by the power of two 2^-15
// is exact, so the output is still the machine's samples bit for bit, only
// with the exponent shifted.
inline constexpr float kOutputScale = 1.0f / 32768.0f;

// Writes `count` machine samples times kOutputScale into `out`, zeros while
// the machine is not playing. Returns whether it was playing. Real-time safe.
bool RenderOrSilence(PercussionMachine& machine, float* out, uint32_t count);

}  // namespace tobrin::instrument
