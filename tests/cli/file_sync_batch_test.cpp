// The batch that puts a pack's files on the disk before the pack takes its
// name: every descriptor handed over is closed exactly once, whether the
// batch completes, a file fails, or it goes away early, also beyond the
// number it holds open; a file that fails is named with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/file_sync_batch.h"
#include "cli/tool_error.h"

namespace tobrin::cli {
namespace {

bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(FileSyncBatch, ClosesEveryFileOnceAndNamesOneThatFails) {
  struct Case {
    int files;
    std::size_t maxOpen;
    int threads;
    int failing;  // the file whose descriptor is closed before it is handed over, or -1
    bool complete;
  };
  const Case cases[] = {
      {12, 256, 4, -1, true},  {12, 3, 4, -1, true},   {12, 256, 3, 7, true},
      {12, 3, 1, 0, true},     {12, 256, 2, -1, false}, {1, 1, 8, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.maxOpen) + " open, failing " +
                 std::to_string(c.failing) + (c.complete ? "" : ", never completed"));
    std::string folder = (std::filesystem::temp_directory_path() / "tobrin-sync-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    std::vector<int> descriptors;
    for (int i = 0; i < c.files; ++i) {
      const int descriptor = ::open((folder + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(descriptor, 0);
      ASSERT_EQ(::write(descriptor, "samples", 7), 7);
      descriptors.push_back(descriptor);
    }
    if (c.failing >= 0) ::close(descriptors[static_cast<std::size_t>(c.failing)]);

    std::vector<std::string> errors;
    {
      std::optional<FileSyncBatch> batch(std::in_place, c.maxOpen);
      std::vector<std::string> addErrors(static_cast<std::size_t>(c.files));
      std::vector<std::thread> adders;
      for (int t = 0; t < 3; ++t)
        adders.emplace_back([&, t] {
          for (int i = t; i < c.files; i += 3) {
            try {
              batch->Add(descriptors[static_cast<std::size_t>(i)], "pack/f" + std::to_string(i));
            } catch (const ToolError& error) {
              addErrors[static_cast<std::size_t>(i)] = error.what();
            }
          }
        });
      for (std::thread& adder : adders) adder.join();
      for (const std::string& error : addErrors)
        if (!error.empty()) errors.push_back(error);
      if (c.complete) {
        try {
          batch->Complete(c.threads);
        } catch (const ToolError& error) {
          errors.push_back(error.what());
        }
      }
      batch.reset();
    }
    for (int i = 0; i < c.files; ++i) EXPECT_FALSE(IsOpen(descriptors[static_cast<std::size_t>(i)])) << "file " << i;
    if (c.failing >= 0) {
      EXPECT_EQ(errors, std::vector<std::string>{"cannot write 'pack/f" + std::to_string(c.failing) + "': Bad file descriptor"});
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{});
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace tobrin::cli
