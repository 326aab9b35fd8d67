// Counts every heap allocation the process makes while counting is on:
// malloc, calloc, realloc, aligned allocation and every form of operator
// new, replaced in the test program and exported so that a loaded module
// binds to the same replacements.
#pragma once

#include <cstddef>

namespace tobrin::engine_test {

// Counts the allocations made between its construction and Count().
class AllocationWindow {
 public:
  AllocationWindow();
  ~AllocationWindow();
  AllocationWindow(const AllocationWindow&) = delete;
  AllocationWindow& operator=(const AllocationWindow&) = delete;

  // Allocations so far; stops counting.
  std::size_t Close();
};

}  // namespace tobrin::engine_test
