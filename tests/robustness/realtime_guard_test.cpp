// The real-time guard: heap use or a lock inside a guarded scope aborts,
// the module's audio entry points enter the guard, and every code path of
// those entry points runs under it without touching the heap.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/robustness/module_driver.h"
#include "test_support/allocation_guard.h"

// The guard sees locks only where no sanitizer wraps them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOBRIN_TEST_SANITIZER_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOBRIN_TEST_SANITIZER_LOCKS 1
#endif
#endif

namespace {

void* volatile gSink;  // keeps the compiler from removing the allocations below

constexpr const char* kGuardMessage = "(heap allocation|heap release|mutex lock) inside a real-time call";

std::mutex gMutex;

struct HeapUse {
  const char* name;
  std::function<void()> use;
};

TEST(RealtimeGuardDeathTest, HeapUseOrLockInsideAGuardedScopeAborts) {
  void* allocatedBefore = std::malloc(32);
  const std::vector<HeapUse> uses = {
      {"malloc", [] { gSink = std::malloc(16); }},
      {"calloc", [] { gSink = std::calloc(4, 4); }},
      {"operator new", [] { gSink = new int(7); }},
      {"std::string", [] { gSink = new std::string(100, 'x'); }},
      {"free", [allocatedBefore] { std::free(allocatedBefore); }},
#ifndef TOBRIN_TEST_SANITIZER_LOCKS
      {"std::mutex", [] { gMutex.lock(); }},
#endif
  };
  for (const HeapUse& use : uses) {
    SCOPED_TRACE(use.name);
    EXPECT_DEATH(
        {
          tobrin_realtime_enter();
          use.use();
          tobrin_realtime_leave();
        },
        kGuardMessage);
  }
  std::free(allocatedBefore);
}

TEST(RealtimeGuard, HeapUseAndLocksOutsideAScopeAreAllowed) {
  const unsigned long seenBefore = tobrin_realtime_allocations_seen();
  gSink = std::malloc(16);
  std::free(gSink);
  EXPECT_GT(tobrin_realtime_allocations_seen(), seenBefore) << "the guard does not see allocations";

  tobrin_realtime_enter();
  tobrin_realtime_enter();
  tobrin_realtime_leave();
  EXPECT_EQ(tobrin_realtime_depth(), 1);
  tobrin_realtime_leave();
  EXPECT_EQ(tobrin_realtime_depth(), 0);
  auto owned = std::make_unique<int>(3);
  EXPECT_EQ(*owned, 3);
  const std::lock_guard lock(gMutex);
}

#if defined(TOBRIN_RT_GUARD) && TOBRIN_RT_GUARD

// The loaded module binds its weak hooks to this program's: each audio
// entry point opens and closes exactly one scope, the others none.
TEST(RealtimeGuard, ModuleAudioEntryPointsEnterTheGuard) {
  auto module = tobrin_test::LoadModule();
  auto instance = module->CreateInstance();
  std::array<float, 64> buffer{};
  struct Call {
    const char* name;
    std::function<void()> call;
    unsigned long scopes;
  };
  const std::vector<Call> calls = {
      {"Setup", [&] { instance->Setup(); }, 0},
      {"ApplyParameters", [&] { instance->ApplyParameters(); }, 1},
      {"Render", [&] { instance->Render(buffer.data(), 64); }, 1},
      {"ValueText", [&] { instance->ValueTextPointer(4, 127); }, 1},
      {"Halt", [&] { instance->Halt(); }, 0},
  };
  instance->ClearBlock();
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    const unsigned long before = tobrin_realtime_scopes_entered();
    c.call();
    EXPECT_EQ(tobrin_realtime_scopes_entered() - before, c.scopes);
    EXPECT_EQ(tobrin_realtime_depth(), 0);
  }
}

#endif

// One note per source and mode, every block size from 0 up, and every
// value text, with the guard armed by the module itself: any heap use in
// ApplyParameters, Render or ValueText (or a lock, outside the sanitizers)
// aborts the test.
TEST(RealtimeGuard, AudioEntryPointsNeverTouchTheHeap) {
  auto module = tobrin_test::LoadModule();
  auto instance = module->CreateInstance();
  instance->Setup();
  auto& block = *reinterpret_cast<tobrin::ParameterBlock*>(instance->Block());
  std::vector<float> buffer(4096);
  for (uint32_t osc1Wave : {0u, 3u}) {
    for (uint32_t osc2Table = 0; osc2Table < 3; ++osc2Table) {
      for (uint32_t osc3Mode = 0; osc3Mode < 5; ++osc3Mode) {
        tobrin_test::WriteFullNote(block, osc2Table, osc3Mode);
        tobrin::WriteParameter(block, tobrin::kF1WaveIndex, osc1Wave);
        instance->ApplyParameters();
        tobrin::ClearParameterBlock(block);
        int32_t count = 0;
        int blocks = 0;
        while (instance->Render(buffer.data(), count) && blocks < 2000) {
          count = (count * 7 + 13) % 4096;
          ++blocks;
        }
        EXPECT_LT(blocks, 2000) << "a note did not end";
      }
    }
  }
  for (int32_t index = -2; index < 28; ++index)
    for (int32_t value : {-2147483647 - 1, -1, 0, 1, 2, 3, 4, 127, 254, 255, 65535, 2147483647})
      instance->ValueTextPointer(index, value);
  instance->Halt();
  EXPECT_FALSE(instance->Render(buffer.data(), 16));
}

}  // namespace
