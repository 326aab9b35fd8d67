// The module's constant description record and parameter descriptors.
#pragma once

#include "module/machine_interface.h"
#include "params/parameter_table.h"

namespace tobrin {

inline constexpr const char* kFullName = "quor tobrin";
inline constexpr const char* kShortName = "Tobrin";
inline constexpr const char* kAuthor = "Tobrin developers";

// The description the host reads; constant data, the same on every call.
const MachineDescription& Description();

}  // namespace tobrin
