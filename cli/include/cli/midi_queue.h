// MIDI messages from an input thread to the audio thread: a fixed ring of
// short messages, one writer and one reader, no lock or allocation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tobrin::cli {

struct QueuedMidi {
  uint8_t bytes[3] = {};
  uint8_t size = 0;
};

class MidiQueue {
 public:
  static constexpr uint32_t kCapacity = 1024;

  // Writer: false when the ring is full (the message is dropped).
  bool Push(const QueuedMidi& message) {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return false;
    ring_[tail % kCapacity] = message;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Reader: the oldest message, false when there is none. Real-time safe.
  bool Pop(QueuedMidi& message) {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    message = ring_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<QueuedMidi, kCapacity> ring_{};
  std::atomic<uint32_t> head_{0}, tail_{0};
};

}  // namespace tobrin::cli
