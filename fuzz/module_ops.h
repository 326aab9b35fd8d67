// The byte language of the module fuzzer: a sequence of operations on two
// instance slots, each an opcode byte followed by its operands. Shared by
// the fuzzer and the corpus generator. Reading past the end yields zero
// bytes, so every byte string is a valid program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tobrin_fuzz {

enum class Op : uint8_t {
  WriteBlock,       // slot, offset, length, length raw bytes into the parameter block
  ApplyParameters,  // slot
  Render,           // slot, count as u16 little-endian (taken modulo kMaxRender + 1)
  Halt,             // slot
  Setup,            // slot
  ValueText,        // slot, index as i8 (0x80: an i32 follows), value as i32
  Recreate,         // slot, destroy flag word as u32; then a fresh instance
  SetParameter,     // slot, parameter index (modulo 25), value as u16
  HostSlot,         // slot, which of the 13 default slots (modulo 13), four i32 arguments
  Count,
};

inline constexpr int32_t kMaxRender = 8192;
inline constexpr uint8_t kWideIndex = 0x80;

class OpReader {
 public:
  OpReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint32_t Long() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(Byte()) << shift;
    return value;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// One operation with its operands, as read from a program.
struct Operation {
  Op op = Op::Count;
  uint8_t slot = 0;  // 0 or 1
  // WriteBlock: bytes[0..length) go to the block from `offset` on (those
  // that fall inside it).
  uint8_t offset = 0;
  uint8_t length = 0;
  std::array<uint8_t, 255> bytes{};
  int32_t count = 0;       // Render: 0..kMaxRender
  int32_t index = 0;       // ValueText: any; SetParameter: 0..24
  int32_t value = 0;       // ValueText: any; SetParameter: 0..65535
  uint32_t flags = 0;      // Recreate
  uint8_t which = 0;       // HostSlot: 0..12
  int32_t arguments[4]{};  // HostSlot
};

// Reads the next operation; at the end of the program the operands read 0.
inline Operation ReadOperation(OpReader& in, std::size_t blockSize, std::size_t parameterCount) {
  Operation o;
  o.op = static_cast<Op>(in.Byte() % static_cast<uint8_t>(Op::Count));
  o.slot = in.Byte() & 1u;
  switch (o.op) {
    case Op::WriteBlock:
      o.offset = static_cast<uint8_t>(in.Byte() % blockSize);
      o.length = in.Byte();
      for (std::size_t i = 0; i < o.length; ++i) o.bytes[i] = in.Byte();
      break;
    case Op::Render:
      o.count = in.Word() % (kMaxRender + 1);
      break;
    case Op::ValueText: {
      const uint8_t small = in.Byte();
      o.index = small == kWideIndex ? static_cast<int32_t>(in.Long()) : static_cast<int32_t>(static_cast<int8_t>(small));
      o.value = static_cast<int32_t>(in.Long());
      break;
    }
    case Op::Recreate:
      o.flags = in.Long();
      break;
    case Op::SetParameter:
      o.index = static_cast<int32_t>(in.Byte() % parameterCount);
      o.value = in.Word();
      break;
    case Op::HostSlot:
      o.which = static_cast<uint8_t>(in.Byte() % 13);
      for (int32_t& argument : o.arguments) argument = static_cast<int32_t>(in.Long());
      break;
    default:
      break;
  }
  return o;
}

// Builds programs for the corpus and for tests.
class OpWriter {
 public:
  OpWriter& WriteBlock(uint8_t slot, uint8_t offset, const std::vector<uint8_t>& bytes) {
    Put(Op::WriteBlock, slot);
    bytes_.push_back(offset);
    bytes_.push_back(static_cast<uint8_t>(bytes.size()));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  OpWriter& ApplyParameters(uint8_t slot) { return Put(Op::ApplyParameters, slot); }
  OpWriter& Render(uint8_t slot, uint16_t count) {
    Put(Op::Render, slot);
    return PutWord(count);
  }
  OpWriter& Halt(uint8_t slot) { return Put(Op::Halt, slot); }
  OpWriter& Setup(uint8_t slot) { return Put(Op::Setup, slot); }
  OpWriter& ValueText(uint8_t slot, int32_t index, int32_t value) {
    Put(Op::ValueText, slot);
    if (index >= -127 && index <= 127) {
      bytes_.push_back(static_cast<uint8_t>(static_cast<int8_t>(index)));
    } else {
      bytes_.push_back(kWideIndex);
      PutLong(static_cast<uint32_t>(index));
    }
    return PutLong(static_cast<uint32_t>(value));
  }
  OpWriter& Recreate(uint8_t slot, uint32_t flags) {
    Put(Op::Recreate, slot);
    return PutLong(flags);
  }
  OpWriter& SetParameter(uint8_t slot, uint8_t index, uint16_t value) {
    Put(Op::SetParameter, slot);
    bytes_.push_back(index);
    return PutWord(value);
  }
  OpWriter& HostSlot(uint8_t slot, uint8_t which, int32_t argument) {
    Put(Op::HostSlot, slot);
    bytes_.push_back(which);
    for (int i = 0; i < 4; ++i) PutLong(static_cast<uint32_t>(argument + i));
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  OpWriter& Put(Op op, uint8_t slot) {
    bytes_.push_back(static_cast<uint8_t>(op));
    bytes_.push_back(slot);
    return *this;
  }
  OpWriter& PutWord(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  OpWriter& PutLong(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace tobrin_fuzz
