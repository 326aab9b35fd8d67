// The bundle's one binary holds both instruments; lv2_descriptor (the one
// exported symbol) hands out these descriptors by index.
#pragma once

#include <lv2/core/lv2.h>

namespace tobrin::lv2 {

// The single-sound instrument (index 0).
const LV2_Descriptor* InstrumentDescriptor();

// The kit instrument (index 1).
const LV2_Descriptor* KitDescriptor();

}  // namespace tobrin::lv2
