// The allocation guard of test programs: it sees every heap allocation and
// release in the process, the loaded module's and plug-in's included.
// Linking it (tobrin::allocation_guard) into a program
// - defines the hooks that the module calls around its real-time entry
//   points (module/realtime_guard.h): a heap allocation or release, or a
//   mutex lock (on x86-64, not under a sanitizer), inside such a call
//   prints a message and aborts. The check is per thread, so other threads
//   allocate freely;
// - counts heap calls inside an AllocationWindow, on every thread;
// - keeps the heap's byte count.
// Under AddressSanitizer, ThreadSanitizer or MemorySanitizer, whose
// allocators own malloc, it sees the heap through the sanitizer's malloc and
// free hooks; otherwise it defines malloc and its relatives, forwarding to
// the C library's own entry points (operator new and delete reach them
// through malloc and free). The program exports its definitions, so that
// code loaded at run time binds to them.
#pragma once

#ifdef __cplusplus
#include <cstddef>
extern "C" {
#endif

// Entered and left by the module's real-time scopes; tests may call them to
// mark a scope of their own. Calls nest.
void tobrin_realtime_enter(void);
void tobrin_realtime_leave(void);

// Nesting depth of real-time scopes on the calling thread.
int tobrin_realtime_depth(void);

// Real-time scopes entered on any thread since the program started.
unsigned long tobrin_realtime_scopes_entered(void);

// Heap allocations the guard has seen on any thread since the program
// started; shows that the guard's own hooks are in place.
unsigned long tobrin_realtime_allocations_seen(void);

// Bytes of heap memory held right now (as the allocator in use counts
// them: usable sizes, or the sanitizer's own count).
long long tobrin_heap_bytes_in_use(void);

#ifdef __cplusplus
}

namespace tobrin::test_support {

// Counts the heap calls made on any thread between its construction and
// Close(): every allocation (malloc and its relatives, hence every form of
// operator new) and every release of a non-null block, since a real-time
// path must not release memory either. Windows do not nest.
class AllocationWindow {
 public:
  AllocationWindow();
  ~AllocationWindow();
  AllocationWindow(const AllocationWindow&) = delete;
  AllocationWindow& operator=(const AllocationWindow&) = delete;

  // Heap calls so far; stops counting.
  std::size_t Close();
};

}  // namespace tobrin::test_support
#endif
