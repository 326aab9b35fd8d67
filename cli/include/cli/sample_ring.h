// A single-producer, single-consumer ring of samples without locks: the
// render thread writes ahead, the audio callback reads. Both sides are
// wait-free and allocate nothing after construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tobrin::cli {

class SampleRing {
 public:
  // Room for `capacity` samples, rounded up to a power of two.
  explicit SampleRing(std::size_t capacity);

  // Producer: copies up to `count` samples in; returns how many fit.
  std::size_t Push(const float* samples, std::size_t count);
  // Consumer: copies up to `count` samples out; returns how many there were.
  // Real-time safe.
  std::size_t Pop(float* out, std::size_t count);
  // Samples waiting to be read (exact for the consumer, a lower bound of the
  // room for the producer).
  std::size_t Available() const;
  std::size_t Capacity() const { return mask_ + 1; }

 private:
  std::unique_ptr<float[]> buffer_;
  std::size_t mask_;
  std::atomic<std::size_t> written_{0};  // total pushed; written by the producer
  std::atomic<std::size_t> read_{0};     // total popped; written by the consumer
};

}  // namespace tobrin::cli
