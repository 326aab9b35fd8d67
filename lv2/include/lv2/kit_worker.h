// The kit instrument's worker: kit files read and parsed off the audio
// thread (work), the parsed kit handed to the audio thread (its response).
#pragma once

#include <lv2/worker/worker.h>

namespace tobrin::lv2 {

// The worker interface for LV2_WORKER__interface.
const LV2_Worker_Interface* KitWorkerInterface();

}  // namespace tobrin::lv2
