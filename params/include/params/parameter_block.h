// The packed 34-byte block through which the host hands in parameter values.
// Fields are read byte by byte, so odd offsets need no alignment and the
// word order is little-endian on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "params/parameter_table.h"

namespace tobrin {

struct ParameterBlock {
  uint8_t bytes[kParameterBlockSize];
};
static_assert(sizeof(ParameterBlock) == 34 && alignof(ParameterBlock) == 1);

// The raw value of parameter `index` as it stands in the block.
constexpr uint32_t ReadParameter(const ParameterBlock& block, std::size_t index) {
  const std::size_t offset = kParameterOffsets[index];
  if (kParameters[index].kind == ParameterKind::Byte) return block.bytes[offset];
  return static_cast<uint32_t>(block.bytes[offset]) | (static_cast<uint32_t>(block.bytes[offset + 1]) << 8);
}

// Stores the low bits of `value` into parameter `index`'s field.
constexpr void WriteParameter(ParameterBlock& block, std::size_t index, uint32_t value) {
  const std::size_t offset = kParameterOffsets[index];
  block.bytes[offset] = static_cast<uint8_t>(value & 0xFFu);
  if (kParameters[index].kind == ParameterKind::Word) block.bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
}

// Whether parameter `index` carries a new value (anything but its no-value mark).
constexpr bool HasValue(const ParameterBlock& block, std::size_t index) {
  return ReadParameter(block, index) != static_cast<uint32_t>(kParameters[index].noValue);
}

// Fills every field with its no-value mark.
constexpr void ClearParameterBlock(ParameterBlock& block) {
  for (std::size_t i = 0; i < kParameterCount; ++i) WriteParameter(block, i, static_cast<uint32_t>(kParameters[i].noValue));
}

}  // namespace tobrin
