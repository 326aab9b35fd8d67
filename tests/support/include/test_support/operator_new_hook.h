// Replacements of operator new and delete for tests of how a module
// allocates its instances (tobrin::operator_new_hook, linked beside
// tobrin::allocation_guard). The program exports them, so the dlopen'd
// module's calls of operator new(std::nothrow) and operator delete bind to
// them as well. They count nothrow allocations, hand out memory filled with
// kFillByte, can be told to fail, and note when a watched block is
// released. The memory comes from malloc, so the allocation guard sees it.
// Replacing operator new costs AddressSanitizer its new/delete mismatch
// checks, so only programs that need these controls link them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrin::test_support::new_hook {

inline constexpr uint8_t kFillByte = 0xA5;

// False in builds whose sanitizer runtime defines operator new and delete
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

}  // namespace tobrin::test_support::new_hook
