#include "engine/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tobrin {
namespace {

std::atomic<bool> gRenderUsesAvx2{false};
std::atomic<bool> gAvx2Allowed{true};  // false only by AllowRenderAvx2ForTesting

}  // namespace

bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool osSavesYmm = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0;
  if (!osSavesYmm) return false;
  unsigned xcrLow = 0, xcrHigh = 0;
  __asm__("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
  if ((xcrLow & 0x6u) != 0x6u) return false;  // XMM and YMM state enabled
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
#else
  return false;
#endif
}

bool RenderUsesAvx2() { return gRenderUsesAvx2.load(std::memory_order_relaxed); }

void DetectRenderFeatures() {
  gRenderUsesAvx2.store(gAvx2Allowed.load(std::memory_order_relaxed) && CpuHasAvx2(), std::memory_order_relaxed);
}

void AllowRenderAvx2ForTesting(bool allowAvx2) {
  gAvx2Allowed.store(allowAvx2, std::memory_order_relaxed);
  DetectRenderFeatures();
}

}  // namespace tobrin
