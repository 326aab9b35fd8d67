// The kit instrument's audio thread: changes from the ports and MIDI events
// at their frames, the kit rendered or converted to the host's rate.
// Everything here is real-time safe: no allocation, lock or log.
#pragma once

#include <cstdint>

#include "instrument/kit_data.h"
#include "lv2/kit_instance.h"

namespace tobrin::lv2 {

// Starts playing `kit` at the start of the next run (the worker's response
// or a state restore, which never run concurrently with run()).
void InstallKit(KitInstance& instance, const instrument::KitData& kit);

// One run of `frameCount` frames: MIDI notes and All Sound/Notes Off at
// their frames, a new kit file handed to the worker, the latency reported.
void RunKit(KitInstance& instance, uint32_t frameCount);

}  // namespace tobrin::lv2
