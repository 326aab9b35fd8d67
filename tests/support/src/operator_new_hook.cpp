// The operator new and delete replacements behind test_support/operator_new_hook.h.
#include "test_support/operator_new_hook.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// A Windows DLL allocates with its own statically linked runtime, which a
// program's replacements never reach: the hook stands aside there too.
#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
#define TOBRIN_SANITIZER_OWNS_NEW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOBRIN_SANITIZER_OWNS_NEW 1
#endif
#endif

namespace tobrin::test_support::new_hook {

#ifdef TOBRIN_SANITIZER_OWNS_NEW

bool Available() { return false; }
std::size_t NothrowRequests() { return 0; }
void* LastNothrowBlock() { return nullptr; }
std::size_t LastNothrowSize() { return 0; }
void FailNextNothrow(int) {}
void Watch(const void*, bool) {}
bool WatchedReleased() { return false; }

}  // namespace tobrin::test_support::new_hook

#else

namespace {

std::atomic<std::size_t> gNothrowRequests{0};
std::atomic<int> gFailuresLeft{0};
std::atomic<void*> gLastBlock{nullptr};
std::atomic<std::size_t> gLastSize{0};
std::atomic<const void*> gWatched{nullptr};
std::atomic<bool> gWatchedKeepsMemory{false};
std::atomic<bool> gWatchedReleased{false};

void* Allocate(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) std::memset(block, kFillByte, size);
  return block;
}

// Returns whether the memory must be left alone.
bool NoteRelease(const void* block) noexcept {
  if (block == nullptr || block != gWatched.load()) return false;
  gWatchedReleased = true;
  return gWatchedKeepsMemory.load();
}

void Release(void* block) noexcept {
  if (!NoteRelease(block)) std::free(block);
}

}  // namespace

bool Available() { return true; }
std::size_t NothrowRequests() { return gNothrowRequests.load(); }
void* LastNothrowBlock() { return gLastBlock.load(); }
std::size_t LastNothrowSize() { return gLastSize.load(); }
void FailNextNothrow(int count) { gFailuresLeft = count; }

void Watch(const void* block, bool keepMemory) {
  gWatchedKeepsMemory = keepMemory;
  gWatchedReleased = false;
  gWatched = block;
}

bool WatchedReleased() { return gWatchedReleased.load(); }

}  // namespace tobrin::test_support::new_hook

// The replacements. The plain forms are replaced too, so that every block
// that reaches operator delete came from this same malloc-based allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  using namespace tobrin::test_support::new_hook;
  ++gNothrowRequests;
  int left = gFailuresLeft.load();
  while (left > 0 && !gFailuresLeft.compare_exchange_weak(left, left - 1)) {
  }
  if (left > 0) return nullptr;
  void* block = Allocate(size);
  gLastBlock = block;
  gLastSize = size;
  Watch(block);
  return block;
}

void* operator new(std::size_t size) {
  void* block = tobrin::test_support::new_hook::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept { tobrin::test_support::new_hook::Release(block); }
void operator delete(void* block, std::size_t) noexcept { tobrin::test_support::new_hook::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { tobrin::test_support::new_hook::Release(block); }

#endif
