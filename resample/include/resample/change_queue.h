// A fixed-capacity first-in first-out queue of scheduled changes, for the
// real-time thread: the storage is part of the object, so pushing and
// popping never allocate.
#pragma once

#include <array>
#include <cstddef>

namespace tobrin::resample {

template <class Change>
class ChangeQueue {
 public:
  static constexpr std::size_t kCapacity = 512;

  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ == kCapacity; }
  // The oldest change; only when not Empty().
  const Change& Front() const { return items_[head_]; }
  // Appends `change`; only when not Full().
  void Push(const Change& change) {
    items_[(head_ + count_) % kCapacity] = change;
    ++count_;
  }
  // Drops the oldest change; only when not Empty().
  void Pop() {
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<Change, kCapacity> items_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace tobrin::resample
