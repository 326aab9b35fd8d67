// The kit instrument's notify output, written in run().
#pragma once

#include <cstdint>

#include "lv2/kit_instance.h"

namespace tobrin::lv2 {

// Writes the instance's pending notifications (the kit, a failure, pad
// activity when due) into the notify port's sequence, each at frame 0 of
// this run of `frameCount` frames. Pad activity goes out at most once per
// activityInterval frames. What does not fit stays pending. Real-time safe.
void WriteKitNotify(KitInstance& instance, uint32_t frameCount);

// Makes `report` of the kit `kit` (its pads' sounds) the next report to go
// out, replacing one still pending. Real-time safe.
void QueueKitReport(KitInstance& instance, const KitReport& report, const instrument::KitData& kit);

}  // namespace tobrin::lv2
