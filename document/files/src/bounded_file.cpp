#include "document_files/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tobrin::document {

namespace {

FileError Refusal(const std::string& path, std::string reason) { return FileError{path, 0, 0, std::move(reason)}; }

FileError SystemRefusal(const std::string& path, int error) { return Refusal(path, std::strerror(error)); }

FileError TooLarge(const std::string& path, std::size_t maxBytes) {
  return Refusal(path, "larger than " + std::to_string(maxBytes) + " bytes");
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Parsed<std::string> ReadBoundedStream(int fd, const std::string& name, std::size_t maxBytes) {
  std::string content;
  char buffer[65536];
  for (;;) {
    // Never asks for more than one byte past the bound.
    const std::size_t room = maxBytes + 1 - content.size();
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemRefusal(name, errno);
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > maxBytes) return TooLarge(name, maxBytes);
  }
}

Parsed<std::string> ReadBoundedFile(const std::string& path, std::size_t maxBytes) {
  // Looked at before opening, so that no device is opened at all.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return SystemRefusal(path, errno);
  if (!S_ISREG(info.st_mode)) return Refusal(path, "not a regular file");
  // Non-blocking, so that a FIFO put in its place since does not wait for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) return SystemRefusal(path, errno);
  if (::fstat(file.Get(), &info) != 0) return SystemRefusal(path, errno);
  if (!S_ISREG(info.st_mode)) return Refusal(path, "not a regular file");
  if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > maxBytes) return TooLarge(path, maxBytes);
  return ReadBoundedStream(file.Get(), path, maxBytes);
}

}  // namespace tobrin::document
