// Counts heap allocations made by any code in the process (the plugin
// included) while counting is switched on. The test program replaces
// malloc and its relatives, which operator new also goes through.
#pragma once

#include <cstddef>

namespace tobrin::lv2_test {

// Switches counting on (and resets the count) or off.
void StartCountingAllocations();
// Switches counting off and returns the allocations since the start.
std::size_t StopCountingAllocations();

}  // namespace tobrin::lv2_test
