// Hands objects from one control thread to the audio thread without a lock
// or an allocation there: the control thread publishes, the audio thread
// takes, and the object the audio thread let go of comes back to the
// control thread to be freed.
#pragma once

#include <atomic>
#include <memory>

namespace tobrin::cli {

template <class T>
class Handoff {
 public:
  Handoff() = default;
  ~Handoff() {
    delete pending_.load();
    delete retired_.load();
  }
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Control thread: `object` is taken next; an earlier one not yet taken is
  // freed unseen.
  void Publish(std::unique_ptr<T> object) { delete pending_.exchange(object.release()); }

  // Control thread: frees what the audio thread let go of.
  void Collect() { delete retired_.exchange(nullptr); }

  // Audio thread: the newest published object, or null, once the last one
  // let go of was collected. `previous` (may be null) is let go of when a
  // new one is returned. Real-time safe.
  T* Take(T* previous) {
    if (retired_.load(std::memory_order_acquire) != nullptr) return nullptr;
    T* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
    if (next != nullptr) retired_.store(previous, std::memory_order_release);
    return next;
  }

 private:
  std::atomic<T*> pending_{nullptr};
  std::atomic<T*> retired_{nullptr};
};

}  // namespace tobrin::cli
