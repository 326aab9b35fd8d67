// A file written beside its target under a temporary name and renamed into
// place only once complete, so that no half-written file is ever left at
// the target, not even after Ctrl-C.
#pragma once

#include <optional>
#include <string>

#include "cli/interrupt_cleanup.h"

namespace tobrin::cli {

class TemporaryFile {
 public:
  // Creates ".NAME.XXXXXX" (mode 0600) in the target's folder, shortening
  // NAME when the result would not fit the folder's name limit. Throws
  // ToolError (failure) with the system's reason, e.g. "Permission denied".
  explicit TemporaryFile(const std::string& target);
  // Removes the temporary file unless it was moved into place.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Descriptor() const { return descriptor_; }
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }

  // Closes the descriptor (once) and reports its error; "" when fine.
  std::string CloseDescriptor();
  // Gives the file a new file's permissions and renames it to the target;
  // throws ToolError naming the target and the reason.
  void MoveIntoPlace();

 private:
  std::string target_;
  std::string path_;
  int descriptor_ = -1;
  bool moved_ = false;
  std::optional<InterruptCleanup> cleanup_;
};

// Writes all of `size` bytes to `descriptor`, retrying short writes and
// EINTR; "" on success, else the system's reason.
std::string WriteAll(int descriptor, const void* data, std::size_t size);

}  // namespace tobrin::cli
