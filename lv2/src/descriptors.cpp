// The one exported symbol of the bundle's binary (extern "C" by
// LV2_SYMBOL_EXPORT): the single-sound instrument at index 0, the kit
// instrument at 1, its stereo-only variant at 2, null for every other index.
#include "lv2/descriptors.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  switch (index) {
    case 0: return tobrin::lv2::InstrumentDescriptor();
    case 1: return tobrin::lv2::KitDescriptor();
    case 2: return tobrin::lv2::StereoKitDescriptor();
    default: return nullptr;
  }
}
