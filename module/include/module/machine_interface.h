// The module's binary face to the machine host: the description records, the
// interface class with its 19 operations in slot order, and the instance
// header. Every layout here is fixed by what hosts already speak: on 64-bit
// platforms (Linux x86-64 and ARM64 with the Itanium C++ ABI, 64-bit
// Windows) pointers take 8 bytes, on 32-bit Windows 4; each offset is
// checked at compile time for the pointer size being built.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrin {

static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "the interface is laid out for 8- or 4-byte pointers");

// The offset or size that the layout gives with 8-byte and with 4-byte pointers.
constexpr std::size_t ByPointerSize(std::size_t with8, std::size_t with4) { return sizeof(void*) == 8 ? with8 : with4; }

// One record per parameter. `kind` 2 is an unsigned byte in the parameter
// block, 3 an unsigned little-endian 16-bit word.
struct ParameterDescriptor {
  int32_t kind;
  const char* name;
  const char* description;
  int32_t minimum;
  int32_t maximum;
  int32_t noValue;       // the value that means "no new value" in the block
  int32_t flags;         // host-defined; the module never reads it
  int32_t defaultValue;  // for the host; the module never reads it
};

static_assert(offsetof(ParameterDescriptor, kind) == 0);
static_assert(offsetof(ParameterDescriptor, name) == ByPointerSize(8, 4));
static_assert(offsetof(ParameterDescriptor, description) == ByPointerSize(16, 8));
static_assert(offsetof(ParameterDescriptor, minimum) == ByPointerSize(24, 12));
static_assert(offsetof(ParameterDescriptor, maximum) == ByPointerSize(28, 16));
static_assert(offsetof(ParameterDescriptor, noValue) == ByPointerSize(32, 20));
static_assert(offsetof(ParameterDescriptor, flags) == ByPointerSize(36, 24));
static_assert(offsetof(ParameterDescriptor, defaultValue) == ByPointerSize(40, 28));
static_assert(sizeof(ParameterDescriptor) == ByPointerSize(48, 32));

// The fourteen-field description record. Fields whose numbers only the host
// interprets are named after their position.
struct MachineDescription {
  int32_t hostField1;
  int32_t hostField2;
  int32_t hostField3;
  int32_t hostField4;
  int32_t hostField5;
  int32_t parameterCount;
  int32_t hostField7;
  const ParameterDescriptor* const* parameters;  // parameterCount entries, no terminator
  int32_t hostField9;
  const void* hostField10;
  const char* fullName;
  const char* shortName;
  const char* author;
  const void* hostField14;
};

static_assert(offsetof(MachineDescription, hostField1) == 0);
static_assert(offsetof(MachineDescription, hostField2) == 4);
static_assert(offsetof(MachineDescription, hostField3) == 8);
static_assert(offsetof(MachineDescription, hostField4) == 12);
static_assert(offsetof(MachineDescription, hostField5) == 16);
static_assert(offsetof(MachineDescription, parameterCount) == 20);
static_assert(offsetof(MachineDescription, hostField7) == 24);
static_assert(offsetof(MachineDescription, parameters) == ByPointerSize(32, 28));
static_assert(offsetof(MachineDescription, hostField9) == ByPointerSize(40, 32));
static_assert(offsetof(MachineDescription, hostField10) == ByPointerSize(48, 36));
static_assert(offsetof(MachineDescription, fullName) == ByPointerSize(56, 40));
static_assert(offsetof(MachineDescription, shortName) == ByPointerSize(64, 44));
static_assert(offsetof(MachineDescription, author) == ByPointerSize(72, 48));
static_assert(offsetof(MachineDescription, hostField14) == ByPointerSize(80, 52));
static_assert(sizeof(MachineDescription) == ByPointerSize(88, 56));

// The interface every instance presents. The virtual functions are declared
// in slot order; their order is the binary contract and must never change.
// Slot 0 is an explicit Destroy because a C++ virtual destructor would take
// two table entries in the Itanium ABI. Every default ignores its arguments
// and touches no state. On 32-bit Windows they are thiscall functions, as
// MSVC-built hosts call them: the instance in ECX, the arguments on the
// stack, popped by the callee, a bool returned in AL (GCC's default for
// member functions on that target).
class MachineBase {
 public:
  // Slot 0: runs the destructor, then releases the memory when bit 0 of
  // `flags` is set (the other bits are ignored).
  virtual void Destroy(uint32_t flags);
  // Slot 1: prepares the instance; called before anything else.
  virtual void Setup(const void* hostData);
  // Slot 2: applies the values the host wrote into the parameter block.
  virtual void ApplyParameters();
  // Slot 3: writes `count` samples and returns true, or writes nothing and
  // returns false. `mode` is not read.
  virtual bool Render(float* buffer, int32_t count, int32_t mode);
  virtual bool HostOp4(int32_t, int32_t, int32_t, int32_t);
  // Slot 5: silences the instance.
  virtual void Halt();
  virtual void HostOp6(int32_t);
  virtual void HostOp7();
  virtual void HostOp8(int32_t);
  virtual void HostOp9(int32_t);
  virtual void HostOp10(int32_t);
  virtual bool HostOp11(int32_t);
  virtual void HostOp12(int32_t, int32_t, int32_t);
  virtual void HostOp13(int32_t);
  // Slot 14: a display text for `value` of parameter `index`, or null.
  virtual const char* ValueText(int32_t index, int32_t value);
  virtual int32_t HostOp15();
  virtual bool HostOp16(int32_t, int32_t, int32_t);
  virtual void HostOp17();
  virtual int32_t HostOp18(int32_t);

  // The host-visible header after the table pointer.
  void* parameterValues;  // the instance's own parameter block
  void* auxPointer1;
  void* auxPointer2;
  void* hostReserved1;  // the host's; never set or read by the module
  void* hostReserved2;

 protected:
  // Leaves hostReserved1 and hostReserved2 as the memory held them.
  MachineBase() : parameterValues(nullptr), auxPointer1(nullptr), auxPointer2(nullptr) {}
  ~MachineBase() = default;
  MachineBase(const MachineBase&) = delete;
  MachineBase& operator=(const MachineBase&) = delete;
};

// Byte offsets of the header members, counted from the start of the
// instance: the function table pointer, then five pointers.
inline constexpr std::size_t kInterfaceSlotCount = 19;
inline constexpr std::size_t kParameterValuesOffset = ByPointerSize(8, 4);
inline constexpr std::size_t kAuxPointer1Offset = ByPointerSize(16, 8);
inline constexpr std::size_t kAuxPointer2Offset = ByPointerSize(24, 12);
inline constexpr std::size_t kHostReserved1Offset = ByPointerSize(32, 16);
inline constexpr std::size_t kHostReserved2Offset = ByPointerSize(40, 20);
inline constexpr std::size_t kHeaderSize = ByPointerSize(48, 24);

// The two exports, with undecorated names.
using GetInfoFunction = const MachineDescription* (*)();
using CreateMachineFunction = MachineBase* (*)();
inline constexpr const char* kGetInfoSymbol = "GetInfo";
inline constexpr const char* kCreateMachineSymbol = "CreateMachine";

}  // namespace tobrin
