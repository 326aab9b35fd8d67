// The replacements behind AllocationWindow. They forward to glibc's own
// allocator entry points, so blocks from before, during and after a window
// are all of one kind and may be freed by any of them.
#include "tests/engine/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// One flag and one count serve the whole process. Opening a second window therefore restarts the
// count, and closing either stops both. Both start from constants, so they are ready for
// allocations made before main.
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gAllocations{0};

// Runs before the allocation is tried, so a failed request counts too. It must not allocate
// itself, or it would re-enter the replacements.
void Note() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Calls glibc directly instead of the malloc below, so that one new counts once. A size of 0
// becomes 1, which leaves null to mean failure alone.
void* NewBlock(std::size_t size) {
  Note();
  return __libc_malloc(size == 0 ? 1 : size);
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  Note();
  return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

}  // namespace

namespace tobrin::engine_test {

AllocationWindow::AllocationWindow() {
  // Cleared before counting is switched on; the other order could wipe out an allocation another
  // thread had just made.
  gAllocations = 0;
  gCounting = true;
}

// Stops counting when a scope is left without Close. After Close it changes nothing.
AllocationWindow::~AllocationWindow() { gCounting = false; }

std::size_t AllocationWindow::Close() {
  // Switched off before the read, so later allocations, such as those of a failing assertion's
  // message, stay out of the result.
  gCounting = false;
  return gAllocations.load();
}

}  // namespace tobrin::engine_test

extern "C" {

void* malloc(std::size_t size) {
  Note();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  Note();
  return __libc_calloc(count, size);
}

// Counts once per call, whether the block grows, shrinks or stays in place.
void* realloc(void* block, std::size_t size) {
  Note();
  return __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  Note();
  void* block = __libc_memalign(alignment, size);
  // Failure is returned as a code, and the caller's pointer is written only on success.
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

// Frees are not counted.
void free(void* block) { __libc_free(block); }

}  // extern "C"

// The throwing forms turn a null block into bad_alloc; the nothrow forms below hand the null to
// the caller.
void* operator new(std::size_t size) {
  void* block = NewBlock(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) {
  void* block = NewBlock(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* block = NewAlignedBlock(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  void* block = NewAlignedBlock(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(size, alignment);
}

// Every delete form can ignore size and alignment, because glibc's free needs only the pointer,
// even for blocks from __libc_memalign. A null pointer is accepted and does nothing.
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }
