// Test-side half of the real-time allocation guard, and the heap accounting
// that comes with seeing every allocation. Linking this library
// into a test program defines the hooks that the module calls around its
// audio entry points (host/realtime_guard.h) and makes every heap
// allocation or release, and every mutex lock (not under ASan or TSan),
// made inside such a call print a message and abort.
// The check is per thread, so other threads allocate freely.
#pragma once

#ifdef __cplusplus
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
#endif
