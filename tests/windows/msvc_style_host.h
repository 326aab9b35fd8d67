// A host that drives the module the way one built with MSVC does, written
// from the interface's published layout alone: LoadLibrary and
// GetProcAddress for the two exports, then a hand-made table of 19 function
// pointers read from each instance's first word. On 32-bit Windows the
// entries are thiscall functions (the instance in ECX, the arguments pushed
// right to left and popped by the callee, a bool in AL); on 64-bit Windows
// the instance is the first argument of the Microsoft x64 convention.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__i386__)
#define MSVC_MEMBER_CALL __attribute__((thiscall))
#else
#define MSVC_MEMBER_CALL
#endif

namespace windows_tests {

// GCC applies thiscall to plain function types but, with -Wpedantic, says
// that it is meant for member functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

// The interface's operations in slot order.
struct MsvcInterfaceTable {
  void(MSVC_MEMBER_CALL* destroy)(void*, uint32_t flags);
  void(MSVC_MEMBER_CALL* setup)(void*, const void* hostData);
  void(MSVC_MEMBER_CALL* applyParameters)(void*);
  bool(MSVC_MEMBER_CALL* render)(void*, float* buffer, int32_t count, int32_t mode);
  bool(MSVC_MEMBER_CALL* hostOp4)(void*, int32_t, int32_t, int32_t, int32_t);
  void(MSVC_MEMBER_CALL* halt)(void*);
  void(MSVC_MEMBER_CALL* hostOp6)(void*, int32_t);
  void(MSVC_MEMBER_CALL* hostOp7)(void*);
  void(MSVC_MEMBER_CALL* hostOp8)(void*, int32_t);
  void(MSVC_MEMBER_CALL* hostOp9)(void*, int32_t);
  void(MSVC_MEMBER_CALL* hostOp10)(void*, int32_t);
  bool(MSVC_MEMBER_CALL* hostOp11)(void*, int32_t);
  void(MSVC_MEMBER_CALL* hostOp12)(void*, int32_t, int32_t, int32_t);
  void(MSVC_MEMBER_CALL* hostOp13)(void*, int32_t);
  const char*(MSVC_MEMBER_CALL* valueText)(void*, int32_t index, int32_t value);
  int32_t(MSVC_MEMBER_CALL* hostOp15)(void*);
  bool(MSVC_MEMBER_CALL* hostOp16)(void*, int32_t, int32_t, int32_t);
  void(MSVC_MEMBER_CALL* hostOp17)(void*);
  int32_t(MSVC_MEMBER_CALL* hostOp18)(void*, int32_t);
};
static_assert(sizeof(MsvcInterfaceTable) == 19 * sizeof(void*));
#pragma GCC diagnostic pop

// The start of every instance.
struct MsvcInstanceHeader {
  const MsvcInterfaceTable* table;
  uint8_t* parameterValues;
  void* auxPointer1;
  void* auxPointer2;
  void* hostReserved1;
  void* hostReserved2;
};
static_assert(sizeof(MsvcInstanceHeader) == 6 * sizeof(void*));

// The loaded module file and its two exports. Throws std::runtime_error
// naming the file when either is missing.
class MsvcStyleModule {
 public:
  explicit MsvcStyleModule(const std::string& path);
  ~MsvcStyleModule();
  MsvcStyleModule(const MsvcStyleModule&) = delete;
  MsvcStyleModule& operator=(const MsvcStyleModule&) = delete;

  // The description record's parameter count (its sixth 32-bit field).
  int32_t ParameterCount() const;
  // A new instance from CreateMachine, or null.
  MsvcInstanceHeader* Create() const;
  // The address of slot `slot` of `instance`'s table.
  static const void* Slot(const MsvcInstanceHeader* instance, std::size_t slot);

 private:
  void* library_ = nullptr;
  const void* (*getInfo_)() = nullptr;
  void* (*createMachine_)() = nullptr;
};

#if defined(__i386__)
// Calls the thiscall function `function` with `self` in ECX and the `count`
// 32-bit `arguments` pushed right to left, from a stack that is 4 bytes off
// a 16-byte boundary (MSVC-built code keeps only 4-byte alignment). Returns
// EAX and sets `popped` to the bytes the callee removed from the stack.
extern "C" uint32_t msvc_thiscall_probe(const void* function, void* self, const uint32_t* arguments, uint32_t count,
                                        uint32_t* popped);
#endif

}  // namespace windows_tests
