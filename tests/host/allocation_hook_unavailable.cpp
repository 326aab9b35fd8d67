// Stand-ins for builds in which the allocation functions cannot be replaced.
#include "allocation_hook.h"

namespace allocation_hook {

bool Available() { return false; }
std::size_t NothrowRequests() { return 0; }
void* LastNothrowBlock() { return nullptr; }
std::size_t LastNothrowSize() { return 0; }
void FailNextNothrow(int) {}
void Watch(const void*, bool) {}
bool WatchedReleased() { return false; }

}  // namespace allocation_hook
