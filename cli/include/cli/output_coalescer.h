// Gathers what is written to standard output into large writes. Programs
// that read a sound from a pipe (sox, aplay) recognise its format from the
// first read, so the header must not arrive on its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tobrin::cli {

// Bytes written through Write go out to `descriptor` in pieces of
// kCoalescedBytes (the last one shorter).
class CoalescedOutput {
 public:
  static constexpr std::size_t kCoalescedBytes = 65536;
  explicit CoalescedOutput(int descriptor) : descriptor_(descriptor) { buffer_.reserve(kCoalescedBytes); }
  // "" on success, else the system's reason (and every later call fails too).
  std::string Write(const void* data, std::size_t size);
  std::string Flush();

 private:
  int descriptor_;
  std::vector<unsigned char> buffer_;
  std::string error_;
};

}  // namespace tobrin::cli
