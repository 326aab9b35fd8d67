/*
 * Keeps one atomic count that the resampler's observer raises, so calls from several threads add
 * up correctly between reset and read.
 */
#include "tests/lv2/resampler_call_counter.h"

#include <atomic>

#include "resample/polyphase_resampler.h"

namespace {

std::atomic<std::size_t> calls{0};

}  // namespace

extern "C" void tobrin_resample_process_observer() { calls.fetch_add(1, std::memory_order_relaxed); }

namespace tobrin::lv2_test {

void StartCountingResamplerCalls() { calls.store(0); }

std::size_t ResamplerCalls() { return calls.load(); }

}  // namespace tobrin::lv2_test
