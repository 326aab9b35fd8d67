/*
 * Gathers small writes into blocks of kCoalescedBytes. The first error is kept, returned from then
 * on, and stops further writing.
 */
#include "cli/output_coalescer.h"

#include <algorithm>

#include "cli/temporary_file.h"

namespace tobrin::cli {

std::string CoalescedOutput::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (error_.empty() && size > 0) {
    const std::size_t n = std::min(size, kCoalescedBytes - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    bytes += n;
    size -= n;
    // Only a full buffer is written here; a shorter rest waits for Flush.
    if (buffer_.size() == kCoalescedBytes) Flush();
  }
  return error_;
}

std::string CoalescedOutput::Flush() {
  if (error_.empty() && !buffer_.empty()) error_ = WriteAll(descriptor_, buffer_.data(), buffer_.size());
  // Cleared after a failure too, so unwritten bytes are dropped.
  buffer_.clear();
  return error_;
}

}  // namespace tobrin::cli
