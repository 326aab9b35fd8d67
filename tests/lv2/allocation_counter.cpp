/*
 * Counts heap calls from all threads while a shared atomic flag is set. Calls arrive through
 * sanitizer hooks or through replacements of the C library's functions that forward to glibc, and
 * both end in Note. StartCountingAllocations resets the total and raises the flag;
 * StopCountingAllocations lowers it and returns the total.
 */
#include "tests/lv2/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

#if TOBRIN_LV2_SANITIZED_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

// Runs inside malloc itself, so it must not allocate: that would call it again without end.
void Note() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if TOBRIN_LV2_SANITIZED_ALLOCATOR
// The sanitizer owns malloc; it reports every allocation and free to hooks.
namespace {
void OnAllocate(const volatile void*, std::size_t) { Note(); }
void OnFree(const volatile void* pointer) {
  if (pointer != nullptr) Note();
}
void InstallHooks() {
  // A static local installs the hooks once, however often counting starts.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
  (void)installed;
}
}  // namespace

#else
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

// Every allocation function of the C library, forwarded to glibc's own
// implementation. Frees count too: a real-time path must not free either.
extern "C" {
void* malloc(std::size_t size) noexcept {
  Note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  Note();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
  // One call counts once, even if the block moves.
  Note();
  return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Note();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  Note();
  void* pointer = __libc_memalign(alignment, size);
  // The error is the return value, and *result is left as it was.
  if (pointer == nullptr) return 12;  // ENOMEM
  *result = pointer;
  return 0;
}
void free(void* pointer) noexcept {
  if (pointer != nullptr) Note();
  __libc_free(pointer);
}
}

namespace {
// The replacements above are linked in, so nothing needs installing.
void InstallHooks() {}
}  // namespace

#endif

namespace tobrin::lv2_test {

void StartCountingAllocations() {
  // Hooks come first and the flag last, so counting starts from zero.
  InstallHooks();
  allocations.store(0, std::memory_order_relaxed);
  counting.store(true, std::memory_order_seq_cst);
}

std::size_t StopCountingAllocations() {
  counting.store(false, std::memory_order_seq_cst);
  return allocations.load(std::memory_order_relaxed);
}

}  // namespace tobrin::lv2_test
