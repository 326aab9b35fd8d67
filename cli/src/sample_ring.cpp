/*
 * A lock-free queue of floats between one pushing and one popping thread. Only Push moves written_
 * and only Pop moves read_; each release store pairs with the other side's acquire load, so
 * samples are in place before they are counted.
 */
#include "cli/sample_ring.h"

#include <algorithm>

namespace tobrin::cli {
namespace {

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// The size is rounded up to a power of two so that a mask can replace the modulo: 88200 becomes
// 131072.
SampleRing::SampleRing(std::size_t capacity)
    : buffer_(std::make_unique<float[]>(PowerOfTwoAtLeast(capacity))), mask_(PowerOfTwoAtLeast(capacity) - 1) {
  static_assert(std::atomic<std::size_t>::is_always_lock_free, "the audio callback must not lock");
}

std::size_t SampleRing::Push(const float* samples, std::size_t count) {
  const std::size_t written = written_.load(std::memory_order_relaxed);
  const std::size_t read = read_.load(std::memory_order_acquire);
  // Positions run on without wrapping. With 8 slots, written 10 and read 5, three samples still
  // fit and the first goes to slot 2.
  const std::size_t n = std::min(count, Capacity() - (written - read));
  for (std::size_t i = 0; i < n; ++i) buffer_[(written + i) & mask_] = samples[i];
  written_.store(written + n, std::memory_order_release);
  return n;
}

std::size_t SampleRing::Pop(float* out, std::size_t count) {
  const std::size_t read = read_.load(std::memory_order_relaxed);
  const std::size_t written = written_.load(std::memory_order_acquire);
  const std::size_t n = std::min(count, written - read);
  for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(read + i) & mask_];
  read_.store(read + n, std::memory_order_release);
  return n;
}

std::size_t SampleRing::Available() const {
  return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

}  // namespace tobrin::cli
