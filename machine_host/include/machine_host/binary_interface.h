// The host's own view of the machine binary interface, written from the
// interface's published layout and nothing of any module's source: the
// description records, the instance header, and the 19 operations, called
// through the instance's function table by slot number with the instance as
// the first argument, as a host built by any other compiler calls them:
// with the Itanium C++ ABI (Linux x86-64 and ARM64) and on 64-bit Windows a
// virtual call is a plain call through the table with `this` first; on
// 32-bit Windows it is a thiscall (`this` in ECX, the callee pops the
// arguments, a bool comes back in AL). Pointers take 8 bytes on the 64-bit
// platforms and 4 on 32-bit Windows, which moves every field after one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrin::machine_host::abi {

static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "the interface is laid out for 8- or 4-byte pointers");

// The offset or size that the layout gives with 8-byte and with 4-byte pointers.
constexpr std::size_t ByPointerSize(std::size_t with8, std::size_t with4) { return sizeof(void*) == 8 ? with8 : with4; }

// One record per parameter. `kind` 2 is an unsigned byte in the parameter
// block, 3 an unsigned little-endian 16-bit word.
struct ParameterRecord {
  int32_t kind;
  const char* name;
  const char* description;
  int32_t minimum;
  int32_t maximum;
  int32_t noValue;
  int32_t flags;
  int32_t defaultValue;
};
static_assert(offsetof(ParameterRecord, name) == ByPointerSize(8, 4));
static_assert(offsetof(ParameterRecord, description) == ByPointerSize(16, 8));
static_assert(offsetof(ParameterRecord, minimum) == ByPointerSize(24, 12));
static_assert(offsetof(ParameterRecord, defaultValue) == ByPointerSize(40, 28));
static_assert(sizeof(ParameterRecord) == ByPointerSize(48, 32));

// The description record that GetInfo returns; fields only a tracker host
// interprets are named by position.
struct DescriptionRecord {
  int32_t hostField1;
  int32_t hostField2;
  int32_t hostField3;
  int32_t hostField4;
  int32_t hostField5;
  int32_t parameterCount;
  int32_t hostField7;
  const ParameterRecord* const* parameters;
  int32_t hostField9;
  const void* hostField10;
  const char* fullName;
  const char* shortName;
  const char* author;
  const void* hostField14;
};
static_assert(offsetof(DescriptionRecord, parameterCount) == 20);
static_assert(offsetof(DescriptionRecord, parameters) == ByPointerSize(32, 28));
static_assert(offsetof(DescriptionRecord, hostField9) == ByPointerSize(40, 32));
static_assert(offsetof(DescriptionRecord, fullName) == ByPointerSize(56, 40));
static_assert(offsetof(DescriptionRecord, author) == ByPointerSize(72, 48));
static_assert(sizeof(DescriptionRecord) == ByPointerSize(88, 56));

// What a host may read at the start of every instance.
struct InstanceHeader {
  const void* const* functionTable;  // 19 entries, in slot order
  void* parameterValues;             // the instance's parameter block
  void* auxPointer1;
  void* auxPointer2;
  void* hostReserved1;
  void* hostReserved2;
};
static_assert(offsetof(InstanceHeader, parameterValues) == ByPointerSize(8, 4));
static_assert(offsetof(InstanceHeader, hostReserved2) == ByPointerSize(40, 20));
static_assert(sizeof(InstanceHeader) == ByPointerSize(48, 24));

inline constexpr std::size_t kSlotCount = 19;

// Slot numbers of the operations the host library names.
enum Slot : std::size_t {
  kDestroy = 0,
  kSetup = 1,
  kApplyParameters = 2,
  kRender = 3,
  kHostOp4 = 4,
  kHalt = 5,
  kHostOp6 = 6,
  kHostOp7 = 7,
  kHostOp8 = 8,
  kHostOp9 = 9,
  kHostOp10 = 10,
  kHostOp11 = 11,
  kHostOp12 = 12,
  kHostOp13 = 13,
  kValueText = 14,
  kHostOp15 = 15,
  kHostOp16 = 16,
  kHostOp17 = 17,
  kHostOp18 = 18,
};

// The exports, with undecorated names.
using GetInfoFunction = const DescriptionRecord* (*)();
using CreateMachineFunction = void* (*)();
inline constexpr const char* kGetInfoSymbol = "GetInfo";
inline constexpr const char* kCreateMachineSymbol = "CreateMachine";

// Marks a function that calls into a module through this view. A module
// declares its functions with types of its own, equal to these in layout
// but not in name, and the undefined-behaviour sanitizer's function-type
// check compares names: it is off in these calls, and only there.
#if defined(__clang__)
#define MACHINE_HOST_MODULE_CALL __attribute__((no_sanitize("function")))
#else
#define MACHINE_HOST_MODULE_CALL
#endif

MACHINE_HOST_MODULE_CALL inline const DescriptionRecord* CallGetInfo(GetInfoFunction getInfo) { return getInfo(); }
MACHINE_HOST_MODULE_CALL inline void* CallCreateMachine(CreateMachineFunction createMachine) { return createMachine(); }

// The type of slot functions R(this, Args...) as the platform's C++
// compilers call virtual member functions.
#if defined(_WIN32) && defined(__i386__)
// GCC applies thiscall to a plain function type but, with -Wpedantic, says
// that it is meant for member functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
template <typename R, typename... Args>
using SlotFunction = R(__attribute__((thiscall)) *)(void*, Args...);
#pragma GCC diagnostic pop
#else
template <typename R, typename... Args>
using SlotFunction = R (*)(void*, Args...);
#endif

// Calls slot `slot` of `instance` as a member function R(Args...).
template <typename R, typename... Args>
MACHINE_HOST_MODULE_CALL R CallSlot(void* instance, std::size_t slot, Args... args) {
  const auto* header = static_cast<const InstanceHeader*>(instance);
  using Function = SlotFunction<R, Args...>;
  return reinterpret_cast<Function>(const_cast<void*>(header->functionTable[slot]))(instance, args...);
}

}  // namespace tobrin::machine_host::abi
