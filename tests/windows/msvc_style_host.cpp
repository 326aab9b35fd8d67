/*
 * Loads a module DLL, finds its two exports and reaches instance operations by table position. On
 * 32-bit x86 the assembly probe adjusts the stack before pushing, so its alignment at the call is
 * the same for any argument count. EBX keeps the stack pointer across the call; the difference
 * afterwards is the popped bytes, 12 for three arguments.
 */
#include "msvc_style_host.h"

#include <windows.h>

#include <stdexcept>

namespace windows_tests {

MsvcStyleModule::MsvcStyleModule(const std::string& path) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) throw std::runtime_error("LoadLibrary failed for '" + path + "'");
  library_ = reinterpret_cast<void*>(library);
  getInfo_ = reinterpret_cast<const void* (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "GetInfo")));
  createMachine_ = reinterpret_cast<void* (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "CreateMachine")));
  if (getInfo_ == nullptr || createMachine_ == nullptr) {
    // The destructor does not run when a constructor throws, so the library is released here.
    FreeLibrary(library);
    throw std::runtime_error("'" + path + "' lacks GetInfo or CreateMachine");
  }
}

// Instances must be destroyed first, since their operations are code in this library.
MsvcStyleModule::~MsvcStyleModule() { FreeLibrary(reinterpret_cast<HMODULE>(library_)); }

int32_t MsvcStyleModule::ParameterCount() const { return static_cast<const int32_t*>(getInfo_())[5]; }

MsvcInstanceHeader* MsvcStyleModule::Create() const { return static_cast<MsvcInstanceHeader*>(createMachine_()); }

const void* MsvcStyleModule::Slot(const MsvcInstanceHeader* instance, std::size_t slot) {
  // Reads the table as a plain pointer array: on 32-bit Windows slot 3, render, lies at byte 12.
  return reinterpret_cast<const void* const*>(instance->table)[slot];
}

#if defined(__i386__)
// cdecl: function at 8(%ebp), self 12, arguments 16, count 20, popped 24.
// EBX, ESI, EDI and EBP are preserved by the callee in both conventions.
__asm__(R"(
    .text
    .globl _msvc_thiscall_probe
_msvc_thiscall_probe:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 16(%ebp), %esi
    movl 20(%ebp), %edi
    leal 0(,%edi,4), %eax
    movl %esp, %edx
    subl %eax, %edx
    andl $-16, %edx
    subl $4, %edx
    addl %eax, %edx
    movl %edx, %esp
    movl %edi, %ebx
1:  testl %ebx, %ebx
    jz 2f
    decl %ebx
    pushl (%esi,%ebx,4)
    jmp 1b
2:  movl %esp, %ebx
    movl 12(%ebp), %ecx
    call *8(%ebp)
    movl %esp, %ecx
    subl %ebx, %ecx
    movl 24(%ebp), %edx
    movl %ecx, (%edx)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif

}  // namespace windows_tests
