// Reading users' files: regular files only (a device, a FIFO or a folder is
// refused without being read or waited on) and never past the bound, even
// where the file's size says less than it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document_files/bounded_file.h"
#include "test_support/watched_fifo.h"

namespace tobrin::document {
namespace {

class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/tobrin-bounded-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    return path_ + "/" + name;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

constexpr std::size_t kBound = 64;

TEST(BoundedFile, ReadsRegularFilesUpToTheBound) {
  Folder folder;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBound - 1, kBound}) {
    const std::string text(size, 'x');
    const Parsed<std::string> read = ReadBoundedFile(folder.Write("f", text), kBound);
    ASSERT_TRUE(read.Ok()) << size << ": " << read.Error().Text();
    EXPECT_EQ(read.Value(), text);
  }
}

struct Refused {
  const char* name;
  std::string path;  // "{dir}" stands for the test's folder
  std::string reason;
};

TEST(BoundedFile, RefusesWhatIsNotAReadableRegularFileWithinTheBound) {
  Folder folder;
  folder.Write("big", std::string(kBound + 1, 'x'));
  std::filesystem::create_directory(folder.Path("folder"));
  std::filesystem::create_symlink("/dev/zero", folder.Path("zero-link"));
  const std::string tooLarge = "larger than " + std::to_string(kBound) + " bytes";
  const Refused cases[] = {
      {"one byte too many", folder.Path("big"), tooLarge},
      // Its size is 0 until read: the bound holds while reading.
      {"a file whose size says less", "/proc/self/maps", tooLarge},
      {"missing", folder.Path("missing"), "No such file or directory"},
      {"a folder", folder.Path("folder"), "not a regular file"},
      {"/dev/zero", "/dev/zero", "not a regular file"},
      {"/dev/urandom", "/dev/urandom", "not a regular file"},
      {"a link to /dev/zero", folder.Path("zero-link"), "not a regular file"},
  };
  for (const Refused& c : cases) {
    const Parsed<std::string> read = ReadBoundedFile(c.path, kBound);
    ASSERT_FALSE(read.Ok()) << c.name;
    EXPECT_EQ(read.Error().path, c.path) << c.name;
    EXPECT_EQ(read.Error().message, c.reason) << c.name;
  }
}

TEST(BoundedFile, RefusesAFifoWithoutWaitingForAWriter) {
  Folder folder;
  test_support::WatchedFifo fifo(folder.Path("fifo"));
  ASSERT_TRUE(fifo.Made());
  const Parsed<std::string> read = ReadBoundedFile(fifo.Path(), kBound);
  EXPECT_EQ(fifo.ReadersLetGo(), 0) << "the FIFO was opened";
  ASSERT_FALSE(read.Ok());
  EXPECT_EQ(read.Error().message, "not a regular file");
}

TEST(BoundedStream, ReadsAPipeToItsEndAndStopsPastTheBound) {
  for (const std::size_t size : {std::size_t{0}, kBound, kBound + 1, std::size_t{100000}}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Larger than the pipe holds: written by a child, so that a reader that
    // stops early leaves it blocked only until the read end closes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ends[0]);
      const std::string text(size, 'y');
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t wrote = ::write(ends[1], text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      ::_exit(0);
    }
    ::close(ends[1]);
    const Parsed<std::string> read = ReadBoundedStream(ends[0], "standard input", kBound);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (size <= kBound) {
      ASSERT_TRUE(read.Ok()) << size;
      EXPECT_EQ(read.Value(), std::string(size, 'y'));
    } else {
      ASSERT_FALSE(read.Ok()) << size;
      EXPECT_EQ(read.Error().Text(), "standard input: larger than " + std::to_string(kBound) + " bytes");
    }
  }
}

}  // namespace
}  // namespace tobrin::document
