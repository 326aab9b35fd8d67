// Counts the plugins' calls into the resampler's process(): the test
// program defines the resampler's observer, which the plugins it loads
// call (resample/polyphase_resampler.h).
#pragma once

#include <cstddef>

namespace tobrin::lv2_test {

// Resets the count.
void StartCountingResamplerCalls();
// The calls since the start.
std::size_t ResamplerCalls();

}  // namespace tobrin::lv2_test
