/*
 * Supplies the host tests with the built module, either loaded in place or as a private copy, and
 * with blocks filled from the table of expected parameters. The block writers store bytes
 * directly, so they do not depend on the host library's own encoding. PlayNote goes through the
 * host library instead and needs its two applies in order, defaults first and trigger second.
 */
#include "module_under_test.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "expected_parameters.h"
#include "module/percussion_machine.h"

namespace host_tests {

std::shared_ptr<tobrin::machine_host::Module> LoadModule() { return tobrin::machine_host::Module::Load(kModulePath); }

ModuleCopy::ModuleCopy() {
  // A name no other test process uses at the same time: the start time of
  // this process's first copy, and a count.
  static const auto start = std::chrono::steady_clock::now().time_since_epoch().count();
  static std::atomic<int> counter{0};
  directory_ = std::filesystem::temp_directory_path() /
               ("tobrin-host-tests-" + std::to_string(start) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(directory_);
  const std::filesystem::path copy = directory_ / std::filesystem::path(kModulePath).filename();
  std::filesystem::copy_file(kModulePath, copy);
  path_ = copy.string();
}

ModuleCopy::~ModuleCopy() {
  // A destructor must not throw, so a failed removal is ignored.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::size_t InstanceSize() { return sizeof(tobrin::PercussionMachine); }

std::string Snapshot(const void* instance, std::size_t size) {
  return std::string(static_cast<const char*>(instance), size);
}

void WriteNoValueMarks(void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  // Filling a word with one repeated byte works because its mark is 0.
  for (const ExpectedParameter& p : kExpectedParameters)
    std::memset(bytes + p.offset, p.noValue, p.bytes);
}

void WriteDefaults(void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (const ExpectedParameter& p : kExpectedParameters) {
    bytes[p.offset] = static_cast<unsigned char>(p.defaultValue & 0xFF);
    // The high byte comes second: 700 is 0x02BC, stored as 0xBC, 0x02.
    if (p.bytes == 2) bytes[p.offset + 1] = static_cast<unsigned char>((p.defaultValue >> 8) & 0xFF);
  }
}

void PlayNote(tobrin::machine_host::Instance& instance) {
  instance.ClearBlock();
  // Trigger's default of 0 lies outside its range, so a checked write would throw.
  for (const ExpectedParameter& p : kExpectedParameters)
    if (p.defaultValue != p.noValue) instance.SetParameter(p.index, p.defaultValue);
  instance.ApplyParameters();
  instance.ClearBlock();
  instance.SetParameter(0, 128);
  instance.ApplyParameters();
  instance.ClearParameter(0);
}

}  // namespace host_tests
