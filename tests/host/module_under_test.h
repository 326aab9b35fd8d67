// Loading the built module the way a host does, through machine_host.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "test_support/operator_new_hook.h"
#include "machine_host/machine_host.h"

namespace host_tests {

namespace new_hook = tobrin::test_support::new_hook;

inline const std::string kModulePath = TOBRIN_MODULE_PATH;

// The built module, loaded through machine_host.
std::shared_ptr<tobrin::machine_host::Module> LoadModule();

// A private copy of the module file under a fresh temporary directory.
// Loading it maps a second, independent instance of the module with its
// own module-wide state (text buffer, wave tables), whatever this process
// has loaded before. The directory goes away with the object.
class ModuleCopy {
 public:
  ModuleCopy();
  ~ModuleCopy();
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path directory_;
  std::string path_;
};

// Bytes in one instance of the module.
std::size_t InstanceSize();

// Skips the current test when the allocation hook cannot be linked.
#define REQUIRE_ALLOCATION_HOOK()                                                        \
  do {                                                                                   \
    if (!new_hook::Available()) GTEST_SKIP() << "no allocation hook in this build"; \
  } while (false)

// A copy of the instance's first `size` bytes, for checking that an
// operation changed nothing.
std::string Snapshot(const void* instance, std::size_t size);

// Writes every parameter's no-value mark into the instance's block using the
// expected layout (0 for words and Trigger, 255 for other bytes).
void WriteNoValueMarks(void* block);

// Writes every parameter's expected default into the block (Trigger, whose
// default is its no-value mark, included); words little-endian.
void WriteDefaults(void* block);

// Applies the parameter defaults, then starts a note of volume 128 and
// leaves the block holding only no-value marks. The instance has had Setup.
void PlayNote(tobrin::machine_host::Instance& instance);

// A boolean result as the one byte the host reads: 0 or 1.
template <typename Function, typename... Args>
uint8_t BoolByte(Function function, Args... args) {
  const bool result = function(args...);
  uint8_t byte;
  std::memcpy(&byte, &result, 1);
  return byte;
}

}  // namespace host_tests
