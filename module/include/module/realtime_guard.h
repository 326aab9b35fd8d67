// Marks the audio entry points (Render, ApplyParameters, ValueText) as
// real-time scopes. In a build with TOBRIN_RT_GUARD the module calls two
// weak hooks on entry and exit; a test program that defines them (see
// the allocation guard, test_support/allocation_guard.h) aborts on any heap
// allocation made in between. Nothing defines the hooks in a host, so the
// calls are skipped, and a weak undefined import adds no export to the
// module. Without TOBRIN_RT_GUARD the scope compiles to nothing.
#pragma once

#if defined(TOBRIN_RT_GUARD) && TOBRIN_RT_GUARD
extern "C" {
// Default visibility: a hidden weak reference would be bound to null at link
// time and never see the test program's definitions.
__attribute__((weak, visibility("default"))) void tobrin_realtime_enter();
__attribute__((weak, visibility("default"))) void tobrin_realtime_leave();
}
#endif

namespace tobrin {

// Brackets one call of a real-time entry point.
class RealtimeScope {
 public:
#if defined(TOBRIN_RT_GUARD) && TOBRIN_RT_GUARD
  RealtimeScope() noexcept {
    if (tobrin_realtime_enter != nullptr) tobrin_realtime_enter();
  }
  ~RealtimeScope() {
    if (tobrin_realtime_leave != nullptr) tobrin_realtime_leave();
  }
#else
  // Empty bodies rather than defaults: a scope object with a trivial
  // constructor and destructor counts as an unused variable.
  RealtimeScope() noexcept {}
  ~RealtimeScope() {}
#endif
  RealtimeScope(const RealtimeScope&) = delete;
  RealtimeScope& operator=(const RealtimeScope&) = delete;
};

}  // namespace tobrin
