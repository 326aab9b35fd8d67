// A minimal reader for 64-bit little-endian ELF shared objects: enough to
// list symbols and to find what a library's .init_array would run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host_tests {

struct ElfSymbol {
  std::string name;
  uint64_t value;
  uint16_t section;  // SHN_UNDEF for an import
  unsigned type;     // STT_FUNC, STT_OBJECT, ...
  unsigned binding;  // STB_GLOBAL, STB_WEAK, STB_LOCAL
};

class ElfFile {
 public:
  // Reads the whole file; throws std::runtime_error when it is not a 64-bit
  // little-endian ELF file with section headers.
  explicit ElfFile(const std::string& path);

  bool HasSection(std::string_view name) const;
  // The symbols of the first section of type `sectionType` (SHT_DYNSYM or
  // SHT_SYMTAB); empty when there is none.
  std::vector<ElfSymbol> Symbols(uint32_t sectionType) const;
  // The addresses that the loader calls from .init_array (or .ctors), after
  // applying the relative relocations that fill them in.
  std::vector<uint64_t> InitializerTargets() const;

 private:
  struct Section {
    std::string name;
    uint32_t type;
    uint64_t address;
    uint64_t offset;
    uint64_t size;
    uint32_t link;
    uint64_t entrySize;
  };
  template <typename T>
  T Read(uint64_t offset) const;
  std::string String(const Section& table, uint64_t offset) const;

  std::vector<char> bytes_;
  std::vector<Section> sections_;
};

}  // namespace host_tests
