// The host library's loader on Windows: the DLL loads by a path with or
// without a folder, and every way a file can fail to be a module gives an
// error naming the file and the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "machine_host/machine_host.h"
#include "tests/host/load_error.h"

namespace windows_tests {
namespace {

using tobrin::machine_host::Module;

using host_tests::ExpectContains;
using host_tests::LoadError;

TEST(WindowsLoader, LoadsTheDllAndReadsItsDescription) {
  auto module = Module::Load(TOBRIN_MODULE_PATH);
  EXPECT_EQ(module->Parameters().size(), 25u);
  EXPECT_EQ(module->BlockSize(), 34u);
  EXPECT_EQ(module->Parameters()[1].name, "F1");
  EXPECT_EQ(module->Parameters()[1].offset, 1u);
  ASSERT_NE(module->Description().fullName, nullptr);
  EXPECT_STRNE(module->Description().fullName, "");
}

TEST(WindowsLoader, ValueTextsAreFormattedAsOnLinux) {
  auto instance = Module::Load(TOBRIN_MODULE_PATH)->CreateInstance();
  instance->Setup();
  const struct {
    int32_t index;
    int32_t value;
    const char* text;  // null: no text
  } cases[] = {{4, 127, "0.50"}, {4, 57, "0.22"}, {7, 57, "0.96s"}, {7, 254, "78.15s"}, {7, 255, "79.07s"},
               {16, 1, "Saw"}, {16, 2, "Square"}, {16, 3, nullptr}, {24, 9, "Silent"},
               {8, 0, "Sine"},   {8, 3, "Noise 3"}, {24, 2, "FM osc2"}, {1, 356, nullptr}};
  for (const auto& c : cases) {
    const auto text = instance->ValueText(c.index, c.value);
    if (c.text == nullptr)
      EXPECT_FALSE(text.has_value()) << "index " << c.index;
    else
      EXPECT_EQ(text.value_or("(none)"), c.text) << "index " << c.index << " value " << c.value;
  }
}

TEST(WindowsLoader, APathWithoutAFolderIsTakenFromTheCurrentFolder) {
  const std::filesystem::path module(TOBRIN_MODULE_PATH);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(module.parent_path());
  EXPECT_EQ(Module::Load(module.filename().string())->Parameters().size(), 25u);
  std::filesystem::current_path(before);
}

TEST(WindowsLoader, RefusesEveryFileThatIsNotAModule) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tobrin-windows-loader-test";
  std::filesystem::create_directories(folder);
  const std::string text = (folder / "text.dll").string();
  std::ofstream(text, std::ios::binary) << "not a library\n";
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {(folder / "absent.dll").string(), "cannot open module"},
      {text, "cannot load module"},
      {WINDOWS_FIXTURE_ONLY_GET_INFO, "does not export CreateMachine"},
      {WINDOWS_FIXTURE_ONLY_CREATE_MACHINE, "does not export GetInfo"},
  };
  for (const auto& c : cases) {
    const std::string message = LoadError(c.path);
    ExpectContains(message, "'" + c.path + "'");
    ExpectContains(message, c.reason);
  }
  // The system's own words and number for a file it cannot load.
  ExpectContains(LoadError(text), "(error ");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace windows_tests
