// Counts the plugin's calls into zita-resampler's Resampler::process: the
// test program defines that function itself, counts, and forwards to the
// library's, so the plugin's calls bind to it.
#pragma once

#include <cstddef>

namespace tobrin::lv2_test {

// Resets the count (call outside run(): the first call looks the library up).
void StartCountingResamplerCalls();
// The calls since the start.
std::size_t ResamplerCalls();

}  // namespace tobrin::lv2_test
