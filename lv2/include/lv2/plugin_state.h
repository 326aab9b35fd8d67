// The instrument's LV2 state: the 24 control values, one atom:Int per
// control under the key <plugin URI>#<port symbol>, and the output level, an
// atom:Float in dB under <plugin URI>#level.
#pragma once

#include <lv2/state/state.h>

namespace tobrin::lv2 {

// The state:interface extension data.
const LV2_State_Interface* StateInterface();

}  // namespace tobrin::lv2
