// What the tool's output must equal: notes rendered by driving the module
// directly through the host library, the way a tracker host plays a hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine_host/machine_host.h"

namespace tobrin_test {

// The module the tool loads by default.
std::shared_ptr<tobrin::machine_host::Module> TestModule();

// One note: the table's defaults with `changes` (index -> value) on top and
// Trigger = `volume`, in one block and one ApplyParameters, then Render in
// calls of 256 until it returns false or `maxSamples` are rendered (the
// first `maxSamples` samples are kept).
std::vector<float> HostNote(const std::map<int, int64_t>& changes, int volume, std::size_t maxSamples = SIZE_MAX);

// Bit-for-bit equality of two floats.
bool SameBits(float a, float b);

}  // namespace tobrin_test
