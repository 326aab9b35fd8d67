// A test-only replacement of the global allocation functions. The test
// program exports it (ENABLE_EXPORTS), so the dlopen'd module's calls of
// operator new(std::nothrow) and operator delete bind to it as well. It
// counts nothrow allocations, hands out memory filled with kFillByte, can be
// told to fail, and notes when a watched block is released.
#pragma once

#include <cstddef>
#include <cstdint>

namespace allocation_hook {

inline constexpr uint8_t kFillByte = 0xA5;

// False in builds whose sanitizer runtime defines the allocation functions
// itself (ThreadSanitizer), where no replacement can be linked; the other
// functions then do nothing and tests that need the hook skip.
bool Available();

// Nothrow allocations requested since the program started (failed ones too).
std::size_t NothrowRequests();
// The most recent block handed out by the nothrow allocation, and its size.
void* LastNothrowBlock();
std::size_t LastNothrowSize();

// The next `count` nothrow allocations return null.
void FailNextNothrow(int count);

// Watches `block`: a later operator delete of exactly this address is noted.
// Every nothrow allocation watches the block it hands out. With
// `keepMemory`, the release is noted but the memory is not freed (for
// blocks that the caller owns, such as a buffer on the stack).
void Watch(const void* block, bool keepMemory = false);
bool WatchedReleased();

}  // namespace allocation_hook
