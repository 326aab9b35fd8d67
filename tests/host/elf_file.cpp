/*
 * Loads an ELF file into memory once and answers questions about its sections, symbols and
 * start-up functions from that copy. The constructor checks the header and builds the section list
 * in header order; the queries rely on that order, because a symbol table names its string table
 * by section index. Structures are copied out of the buffer by a bounds-checked read, and names
 * are looked up in a string section. Malformed input surfaces as std::runtime_error.
 */
#include "elf_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace host_tests {

// Compares by subtraction because offset + sizeof(T) could wrap around for a huge offset. With 100
// bytes loaded, an 8-byte read at 96 finds only 4 left and throws. The copy also allows unaligned
// offsets; T must be trivially copyable.
template <typename T>
T ElfFile::Read(uint64_t offset) const {
  if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) throw std::runtime_error("ELF read past the end");
  T value;
  std::memcpy(&value, bytes_.data() + offset, sizeof value);
  return value;
}

std::string ElfFile::String(const Section& table, uint64_t offset) const {
  if (offset >= table.size) throw std::runtime_error("ELF string offset out of range");
  const char* start = bytes_.data() + table.offset + offset;
  // The length limit stops a string without a terminator at the end of its section.
  return std::string(start, strnlen(start, table.size - offset));
}

ElfFile::ElfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  const auto header = Read<Elf64_Ehdr>(0);
  // The entry size must match because the loop below steps by sizeof(Elf64_Shdr).
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
    throw std::runtime_error(path + " is not a 64-bit little-endian ELF file");
  std::vector<Elf64_Shdr> raw;
  for (uint64_t i = 0; i < header.e_shnum; ++i) raw.push_back(Read<Elf64_Shdr>(header.e_shoff + i * sizeof(Elf64_Shdr)));
  // Also catches a file with no sections, where any index is out of range.
  if (header.e_shstrndx >= raw.size()) throw std::runtime_error(path + " has no section names");
  const Elf64_Shdr& names = raw[header.e_shstrndx];
  // This table's own name stays empty, since it is needed before any name can be looked up.
  const Section nameTable{"", names.sh_type, names.sh_addr, names.sh_offset, names.sh_size, 0, 0};
  for (const Elf64_Shdr& s : raw)
    sections_.push_back({String(nameTable, s.sh_name), s.sh_type, s.sh_addr, s.sh_offset, s.sh_size, s.sh_link,
                         s.sh_entsize});
}

bool ElfFile::HasSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (s.name == name) return true;
  return false;
}

std::vector<ElfSymbol> ElfFile::Symbols(uint32_t sectionType) const {
  std::vector<ElfSymbol> symbols;
  for (const Section& s : sections_) {
    if (s.type != sectionType) continue;
    if (s.link >= sections_.size()) throw std::runtime_error("symbol table without strings");
    const Section& strings = sections_[s.link];
    // A partial entry at the end is ignored: 50 bytes hold two 24-byte symbols.
    for (uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= s.size; offset += sizeof(Elf64_Sym)) {
      const auto symbol = Read<Elf64_Sym>(s.offset + offset);
      symbols.push_back({String(strings, symbol.st_name), symbol.st_value, symbol.st_shndx,
                         static_cast<unsigned>(ELF64_ST_TYPE(symbol.st_info)),
                         static_cast<unsigned>(ELF64_ST_BIND(symbol.st_info))});
    }
    // Stops at the first matching section, even if it holds no symbols.
    break;
  }
  return symbols;
}

std::vector<uint64_t> ElfFile::InitializerTargets() const {
  std::vector<uint64_t> targets;
  for (const Section& array : sections_) {
    if (array.type != SHT_INIT_ARRAY && array.name != ".ctors") continue;
    for (uint64_t slot = 0; slot + 8 <= array.size; slot += 8) {
      // Relocations name a slot by its virtual address, while its contents are read by file
      // offset, so both are needed.
      const uint64_t address = array.address + slot;
      uint64_t target = Read<uint64_t>(array.offset + slot);
      // In a shared object the slot is usually zero in the file and filled
      // in by a relative relocation.
      for (const Section& rela : sections_) {
        if (rela.type != SHT_RELA) continue;
        for (uint64_t offset = 0; offset + sizeof(Elf64_Rela) <= rela.size; offset += sizeof(Elf64_Rela)) {
          const auto entry = Read<Elf64_Rela>(rela.offset + offset);
          // The addend is the target relative to the load base, so the result can be compared with
          // symbol values from the same file.
          if (entry.r_offset == address && ELF64_R_TYPE(entry.r_info) == R_X86_64_RELATIVE)
            target = static_cast<uint64_t>(entry.r_addend);
        }
      }
      // .ctors keeps its -1 and 0 end markers; they call nothing.
      if (array.name == ".ctors" && (target == 0 || target == ~uint64_t{0})) continue;
      targets.push_back(target);
    }
  }
  return targets;
}

}  // namespace host_tests
