// The module file itself: its dynamic symbol table exports exactly GetInfo
// and CreateMachine, and loading it runs none of the module's own code.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "elf_file.h"
#include "module_under_test.h"

namespace host_tests {
namespace {

TEST(ModuleBinary, FileIsNamedAfterTheMachine) {
  EXPECT_EQ(std::filesystem::path(kModulePath).filename(), "quor tobrin.so");
}

TEST(ModuleBinary, ExportsExactlyGetInfoAndCreateMachine) {
  const ElfFile module(kModulePath);
  std::set<std::string> defined;
  for (const ElfSymbol& symbol : module.Symbols(SHT_DYNSYM)) {
    if (symbol.section == SHN_UNDEF || symbol.name.empty()) continue;
    defined.insert(symbol.name);
    EXPECT_EQ(symbol.type, static_cast<unsigned>(STT_FUNC)) << symbol.name;
    EXPECT_EQ(symbol.binding, static_cast<unsigned>(STB_GLOBAL)) << symbol.name;
  }
  EXPECT_EQ(defined, (std::set<std::string>{"CreateMachine", "GetInfo"}));
}

// The reader finds what it should in a library with many exports.
TEST(ModuleBinary, ReaderSeesOtherLibrariesExports) {
  const ElfFile fixture(HOST_FIXTURE_PROBE);
  std::set<std::string> defined;
  for (const ElfSymbol& symbol : fixture.Symbols(SHT_DYNSYM))
    if (symbol.section != SHN_UNDEF && !symbol.name.empty()) defined.insert(symbol.name);
  EXPECT_TRUE(defined.count("GetInfo") == 1 && defined.count("CreateMachine") == 1 &&
              defined.count("ProbeCountersOf") == 1);
}

// crtbegin's frame_dummy, and in sanitizer builds the instrumentation's
// own constructors (asan.module_ctor, tsan.module_ctor, ...).
bool IsToolchainInitializer(const std::string& name) {
  if (name == "frame_dummy") return true;
#if defined(HOST_TESTS_SANITIZED) && HOST_TESTS_SANITIZED
  return name.find(".module_ctor") != std::string::npos;
#else
  return false;
#endif
}

// Every initializer the loader would run is the toolchain's: no constructor
// of the module's own, and no static initialisation function in the symbol
// table.
TEST(ModuleBinary, LoadingRunsNothingOfTheModulesOwn) {
  const ElfFile module(kModulePath);
  const std::vector<ElfSymbol> symbols = module.Symbols(SHT_SYMTAB);
  const std::vector<uint64_t> targets = module.InitializerTargets();
  if (symbols.empty()) {
    // A stripped module: only the count can be checked.
    EXPECT_LE(targets.size(), 1u);
    return;
  }
  for (const uint64_t target : targets) {
    std::string name = "(no symbol)";
    for (const ElfSymbol& symbol : symbols)
      if (symbol.value == target && symbol.type == STT_FUNC) name = symbol.name;
    EXPECT_TRUE(IsToolchainInitializer(name)) << name << " at 0x" << std::hex << target;
  }
  for (const ElfSymbol& symbol : symbols) {
    EXPECT_EQ(symbol.name.find("_GLOBAL__sub_I"), std::string::npos) << symbol.name;
    EXPECT_EQ(symbol.name.find("_GLOBAL__sub_D"), std::string::npos) << symbol.name;
  }
}

// The same check does see a library's own initializer.
TEST(ModuleBinary, ReaderFindsADynamicInitializer) {
  const ElfFile fixture(HOST_FIXTURE_INITIALIZER);
  const std::vector<ElfSymbol> symbols = fixture.Symbols(SHT_SYMTAB);
  ASSERT_FALSE(symbols.empty());
  bool found = false;
  for (const uint64_t target : fixture.InitializerTargets())
    for (const ElfSymbol& symbol : symbols)
      if (symbol.value == target && symbol.type == STT_FUNC && symbol.name.find("_GLOBAL__sub_I") == 0) found = true;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace host_tests
