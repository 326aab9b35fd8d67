// The kit instrument's state: the kit's text and path, saved so that a
// session opened elsewhere plays the same kit, and restored.
#pragma once

#include <lv2/state/state.h>

namespace tobrin::lv2 {

// The state interface for LV2_STATE__interface.
const LV2_State_Interface* KitStateInterface();

}  // namespace tobrin::lv2
