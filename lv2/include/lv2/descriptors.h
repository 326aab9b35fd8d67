// The bundle's one binary holds all three instruments; lv2_descriptor (the one
// exported symbol) hands out these descriptors by index.
#pragma once

#include <lv2/core/lv2.h>

namespace tobrin::lv2 {

// The single-sound instrument (index 0).
const LV2_Descriptor* InstrumentDescriptor();

// The kit instrument (index 1).
const LV2_Descriptor* KitDescriptor();

// The kit instrument with the stereo mix alone (index 2).
const LV2_Descriptor* StereoKitDescriptor();

}  // namespace tobrin::lv2
