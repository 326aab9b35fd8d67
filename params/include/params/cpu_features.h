// What the processor can do, asked directly of the CPU (no library
// initialiser has to run first, so a module may ask while it is loaded).
// The engine's render paths and the resampler's dot products both choose
// by these answers. On processors other than x86 every answer is false.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TOBRIN_HAS_CPUID 1
#else
#define TOBRIN_HAS_CPUID 0
#endif

namespace tobrin {

// SSE2 (every x86-64 processor has it).
inline bool CpuHasSse2() {
#if TOBRIN_HAS_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (edx & bit_SSE2) != 0;
#else
  return false;
#endif
}

// AVX, where the operating system also saves the YMM registers.
inline bool CpuHasAvx() {
#if TOBRIN_HAS_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  return (xcrLow & 0x6u) == 0x6u;  // XMM and YMM state enabled
#else
  return false;
#endif
}

// AVX2, with the YMM registers saved as for CpuHasAvx.
inline bool CpuHasAvx2() {
#if TOBRIN_HAS_CPUID
  if (!CpuHasAvx()) return false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
#else
  return false;
#endif
}

// AVX-512 Foundation, where the operating system also saves the opmask and
// all 512-bit registers (and the XMM and YMM state beneath them).
inline bool CpuHasAvx512F() {
#if TOBRIN_HAS_CPUID
  if (!CpuHasAvx()) return false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ebx & bit_AVX512F) == 0) return false;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  return (xcrLow & 0xE6u) == 0xE6u;  // XMM, YMM, opmask, ZMM0-15 upper halves, ZMM16-31
#else
  return false;
#endif
}

}  // namespace tobrin
