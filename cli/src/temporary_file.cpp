/*
 * Fills an output under a temporary name in the target's own folder and renames it to the target
 * once it is complete, so a run that fails midway leaves an earlier target as it was. The
 * constructor creates the file, callers write to its descriptor, and MoveIntoPlace must come last.
 * Until that has succeeded, the destructor removes the temporary file.
 */
#include "cli/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

constexpr char kSuffix[] = ".XXXXXX";

// The longest file name the folder takes (NAME_MAX where it cannot say).
std::size_t NameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : static_cast<std::size_t>(NAME_MAX);
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& target) : target_(target) {
  const std::filesystem::path path(target);
  const std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
  std::string name = "." + path.filename().string();
  const std::size_t limit = NameLimit(folder);
  // Leaves room for the suffix without its terminating null. With a limit of 255 the name is cut
  // to 248 bytes, and the 7 of the suffix make 255 again.
  const std::size_t room = limit > sizeof kSuffix ? limit - (sizeof kSuffix - 1) : 1;
  if (name.size() > room) name.resize(room);
  std::string pattern = (std::filesystem::path(folder) / (name + kSuffix)).string();
  // mkstemp writes the name it chose into `pattern`, so path_ can only be taken from it
  // afterwards.
  descriptor_ = ::mkstemp(pattern.data());
  if (descriptor_ < 0) throw ToolError("cannot write '" + target + "': " + std::strerror(errno), kExitFailure);
  path_ = pattern;
  cleanup_.emplace(path_);
}

TemporaryFile::~TemporaryFile() {
  CloseDescriptor();
  if (!moved_) std::remove(path_.c_str());
}

std::string TemporaryFile::CloseDescriptor() {
  if (descriptor_ < 0) return "";
  const int result = ::close(descriptor_);
  // Cleared even when close fails, so that the destructor cannot close a number that has since
  // been given to another file.
  descriptor_ = -1;
  return result == 0 ? "" : std::strerror(errno);
}

void TemporaryFile::MoveIntoPlace() {
  // On the disk before it takes the target's name: a full disk shows here
  // at the latest.
  if (descriptor_ >= 0 && ::fsync(descriptor_) != 0 && errno != EINVAL)
    throw ToolError("cannot write '" + target_ + "': " + std::strerror(errno), kExitFailure);
  const std::string closeError = CloseDescriptor();
  if (!closeError.empty()) throw ToolError("cannot write '" + target_ + "': " + closeError, kExitFailure);
  // umask can only be read by setting it, hence the second call that puts it back. mkstemp creates
  // the file for its owner alone; a mask of 022 makes it 0644 here.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(path_.c_str(), 0666 & ~mask) != 0 || std::rename(path_.c_str(), target_.c_str()) != 0)
    throw ToolError("cannot write '" + target_ + "': " + std::strerror(errno), kExitFailure);
  moved_ = true;
}

std::string WriteAll(int descriptor, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    // write may take fewer bytes than asked, so the loop goes on from the first one not taken.
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return "";
}

}  // namespace tobrin::cli
