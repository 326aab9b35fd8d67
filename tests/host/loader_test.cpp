// machine_host's loader: a clear error naming the file and the loader's
// reason for each way a file can fail to be a module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "module_under_test.h"
#include "tests/host/load_error.h"

namespace host_tests {
namespace {

using tobrin::machine_host::Module;

// The directory is made fresh before each test and removed after it, so a file written by one test
// cannot decide the outcome of another.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test's name keeps
    // tests within one process apart.
    directory_ = std::filesystem::temp_directory_path() /
                 ("tobrin-loader-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    // The error_code overload reports a failed removal through its argument instead of throwing,
    // so leftover files cannot fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  std::string WriteFile(const std::string& name, const std::string& contents) {
    const std::string path = (directory_ / name).string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path goes to the loader.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  std::filesystem::path directory_;
};

TEST_F(LoaderTest, LoadsTheBuiltModule) {
  auto module = Module::Load(kModulePath);
  EXPECT_EQ(module->Path(), kModulePath);
  EXPECT_EQ(module->Parameters().size(), 25u);
}

TEST_F(LoaderTest, MissingFile) {
  const std::string path = (directory_ / "absent.so").string();
  const std::string message = LoadError(path);
  ExpectContains(message, path);
  ExpectContains(message, "No such file or directory");
}

TEST_F(LoaderTest, DirectoryIsNotAModule) {
  const std::string message = LoadError(directory_.string());
  ExpectContains(message, directory_.string());
  ExpectContains(message, "not a regular file");
}

struct NotAModuleCase {
  const char* name;
  std::string contents;
  const char* reason;  // part of the loader's own reason
};

TEST_F(LoaderTest, FileThatIsNotASharedLibrary) {
  // 200 bytes are more than an ELF header, so the first case fails on its content, while 0 and 7
  // bytes end before a header does. The literal is split after \x7f because E is a hex digit and
  // would be read as part of the escape.
  const NotAModuleCase cases[] = {
      {"text.so", std::string(200, 'x'), "invalid ELF header"},
      {"empty.so", "", "file too short"},
      {"truncated.so", std::string("\x7f" "ELF\x02\x01\x01", 7), "file too short"},
  };
  for (const NotAModuleCase& c : cases) {
    const std::string path = WriteFile(c.name, c.contents);
    const std::string message = LoadError(path);
    ExpectContains(message, "cannot load module '" + path + "'");
    ExpectContains(message, c.reason);
  }
}

struct MissingExportCase {
  const char* path;
  const char* missing;
};

TEST_F(LoaderTest, LibraryLackingAnExport) {
  const MissingExportCase cases[] = {
      {HOST_FIXTURE_WITHOUT_CREATE_MACHINE, "CreateMachine"},
      {HOST_FIXTURE_WITHOUT_GET_INFO, "GetInfo"},
  };
  for (const MissingExportCase& c : cases) {
    const std::string message = LoadError(c.path);
    ExpectContains(message, std::string("'") + c.path + "' is not a machine module");
    ExpectContains(message, std::string("does not export ") + c.missing);
    ExpectContains(message, "undefined symbol");  // the loader's reason
  }
}

// A plain file name is taken relative to the working directory, never
// looked up on the loader's search path.
TEST_F(LoaderTest, BareFileNameIsNotSearchedFor) {
  // The working directory belongs to the whole process. LoadError catches the HostError, so the
  // old directory is back before anything is checked.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(directory_);
  const std::string message = LoadError("libc.so.6");
  std::filesystem::current_path(saved);
  ExpectContains(message, "libc.so.6");
  ExpectContains(message, "No such file or directory");
}

}  // namespace
}  // namespace host_tests
