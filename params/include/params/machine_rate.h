// The machine's one sample rate: every sample it renders, every fade length
// and every time of its time line counts in samples at this rate (Hz).
#pragma once

#include <cstdint>

namespace tobrin {

inline constexpr uint32_t kMachineRate = 44100;

}  // namespace tobrin
