// The allocation guard: one place that sees every heap call of the process.
// See test_support/allocation_guard.h for what it checks and counts.
#include "test_support/allocation_guard.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOBRIN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// A compiler without __has_feature could not parse these calls on the same line as the defined()
// test, hence the nested #if.
#define TOBRIN_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

// Each thread has its own depth, so a real-time call on one thread leaves allocations on the
// others allowed.
thread_local int realtimeDepth = 0;
unsigned long scopesEntered = 0;
unsigned long allocationsSeen = 0;
[[maybe_unused]] long long bytesInUse = 0;  // kept by the forwarding allocator

// The open AllocationWindow's count.
bool windowOpen = false;
std::size_t windowHeapCalls = 0;

// The window is process-wide: while it is open, allocations and non-null releases from any thread
// are counted.
void CountInWindow() {
  if (__atomic_load_n(&windowOpen, __ATOMIC_RELAXED)) __atomic_fetch_add(&windowHeapCalls, std::size_t{1}, __ATOMIC_RELAXED);
}

// Called on every allocation, every release of a non-null pointer and every
// mutex lock. Writes with write(2) because stdio may allocate.
void CheckRealtime(const char* what) {
  if (realtimeDepth <= 0) return;
  static const char kPrefix[] = "tobrin realtime guard: ";
  static const char kSuffix[] = " inside a real-time call\n";
  std::size_t length = 0;
  while (what[length] != '\0') ++length;
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
  written = write(STDERR_FILENO, what, length);
  written = write(STDERR_FILENO, kSuffix, sizeof kSuffix - 1);
  std::abort();
}

// Counts before the allocator runs, so a request that then fails is included. The check comes last
// and ends the process if this thread is inside a real-time call.
void CountAllocation() {
  __atomic_fetch_add(&allocationsSeen, 1ul, __ATOMIC_RELAXED);
  CountInWindow();
  CheckRealtime("heap allocation");
}

// Releases raise the window's count but not allocationsSeen.
void CountRelease(const volatile void* pointer) {
  if (pointer == nullptr) return;
  CountInWindow();
  CheckRealtime("heap release");
}

#ifndef TOBRIN_SANITIZER_ALLOCATOR
// Counts a block handed out (sign 1) or taken back (sign -1).
void* Account(void* pointer, long long sign) {
  // The usable size can exceed the requested one, but both signs read it from the same block, so
  // they cancel: a block of 24 usable bytes adds 24 and later takes 24 away.
  if (pointer != nullptr)
    __atomic_fetch_add(&bytesInUse, sign * static_cast<long long>(malloc_usable_size(pointer)), __ATOMIC_RELAXED);
  return pointer;
}
#endif

}  // namespace

extern "C" {

// Scopes nest, and the depth belongs to the calling thread, so each enter needs its leave on the
// same thread.
void tobrin_realtime_enter() {
  __atomic_fetch_add(&scopesEntered, 1ul, __ATOMIC_RELAXED);
  ++realtimeDepth;
}
void tobrin_realtime_leave() { --realtimeDepth; }
int tobrin_realtime_depth() { return realtimeDepth; }
unsigned long tobrin_realtime_scopes_entered() { return __atomic_load_n(&scopesEntered, __ATOMIC_RELAXED); }
unsigned long tobrin_realtime_allocations_seen() { return __atomic_load_n(&allocationsSeen, __ATOMIC_RELAXED); }

#ifdef TOBRIN_SANITIZER_ALLOCATOR

int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_current_allocated_bytes();

static void OnMalloc(const volatile void*, std::size_t) { CountAllocation(); }

static void OnFree(const volatile void* pointer) { CountRelease(pointer); }

// Runs before main; heap calls made before it are not counted.
__attribute__((constructor)) static void InstallHooks() { __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree); }

long long tobrin_heap_bytes_in_use() { return static_cast<long long>(__sanitizer_get_current_allocated_bytes()); }

#else

// glibc's own entry points. Calling malloc or free from the replacements below would come straight
// back into them.
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void* __libc_valloc(std::size_t size) noexcept;
void* __libc_pvalloc(std::size_t size) noexcept;
void __libc_free(void* pointer) noexcept;

long long tobrin_heap_bytes_in_use() { return __atomic_load_n(&bytesInUse, __ATOMIC_RELAXED); }

void* malloc(std::size_t size) noexcept {
  CountAllocation();
  return Account(__libc_malloc(size), 1);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  CountAllocation();
  return Account(__libc_calloc(count, size), 1);
}

void* realloc(void* pointer, std::size_t size) noexcept {
  CountAllocation();
  // Must come before the call, since the old block may be gone afterwards. Growing 24 usable bytes
  // to 40 takes off 24 and adds 40; a failure adds the 24 back; a size of 0 that returns null adds
  // nothing, because glibc has freed the block.
  Account(pointer, -1);
  void* moved = __libc_realloc(pointer, size);
  // A failed reallocation leaves the old block in place.
  return Account(moved != nullptr || size == 0 ? moved : pointer, 1);
}

void free(void* pointer) noexcept {
  CountRelease(pointer);
  // The size has to be read while the block still exists. A null pointer passes through all three
  // calls without effect.
  Account(pointer, -1);
  __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  CountAllocation();
  return Account(__libc_memalign(alignment, size), 1);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  CountAllocation();
  return Account(__libc_memalign(alignment, size), 1);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  CountAllocation();
  // Rejects through the return value and leaves *result untouched. An alignment of 24 fails
  // because 24 & 23 is 16, while 32 passes because 32 & 31 is 0.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* memory = Account(__libc_memalign(alignment, size), 1);
  if (memory == nullptr) return ENOMEM;
  *result = memory;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  CountAllocation();
  return Account(__libc_valloc(size), 1);
}

void* pvalloc(std::size_t size) noexcept {
  CountAllocation();
  return Account(__libc_pvalloc(size), 1);
}

#endif

#if !defined(TOBRIN_SANITIZER_ALLOCATOR) && (defined(__x86_64__) || defined(__aarch64__))

// The C library's own entry points, under the names it keeps for
// compatibility, in the symbol version of the architecture's first glibc.
int LibcMutexLock(pthread_mutex_t* mutex) noexcept;
int LibcMutexTrylock(pthread_mutex_t* mutex) noexcept;
#if defined(__aarch64__)
// Binding to the versioned names reaches the C library; a call to pthread_mutex_lock would find
// the wrapper below instead.
__asm__(".symver LibcMutexLock, __pthread_mutex_lock@GLIBC_2.17");
__asm__(".symver LibcMutexTrylock, __pthread_mutex_trylock@GLIBC_2.17");
#else
__asm__(".symver LibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver LibcMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
#endif

// The check precedes the lock, so a violation aborts without first waiting for a contended mutex.
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
  CheckRealtime("mutex lock");
  return LibcMutexLock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept {
  CheckRealtime("mutex lock");
  return LibcMutexTrylock(mutex);
}

#endif

}  // extern "C"

namespace tobrin::test_support {

AllocationWindow::AllocationWindow() {
  // The count is cleared before the flag opens, so nothing left from an earlier window gets in.
  // All windows share this one flag and count, so they must not overlap.
  __atomic_store_n(&windowHeapCalls, std::size_t{0}, __ATOMIC_RELAXED);
  __atomic_store_n(&windowOpen, true, __ATOMIC_SEQ_CST);
}

AllocationWindow::~AllocationWindow() { __atomic_store_n(&windowOpen, false, __ATOMIC_SEQ_CST); }

std::size_t AllocationWindow::Close() {
  // Closes before reading, so what the caller allocates afterwards is not counted.
  __atomic_store_n(&windowOpen, false, __ATOMIC_SEQ_CST);
  return __atomic_load_n(&windowHeapCalls, __ATOMIC_RELAXED);
}

}  // namespace tobrin::test_support
