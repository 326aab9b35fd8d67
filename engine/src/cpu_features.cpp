#include "engine/cpu_features.h"

#include <atomic>

#include "render_paths.h"
#if TOBRIN_CPUID
#include <cpuid.h>
#endif

namespace tobrin {
namespace {

std::atomic<bool> gRenderUsesAvx2{false};
std::atomic<bool> gAvx2Allowed{true};  // false only by AllowRenderAvx2ForTesting

}  // namespace

bool CpuHasAvx2() {
#if TOBRIN_CPUID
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
  const bool built = TOBRIN_AVX2_LANES != 0;  // the render loop has AVX2 paths
  const bool allowed = gAvx2Allowed.load(std::memory_order_relaxed);
  gRenderUsesAvx2.store(built && allowed && CpuHasAvx2(), std::memory_order_relaxed);
}

void AllowRenderAvx2ForTesting(bool allowAvx2) {
  gAvx2Allowed.store(allowAvx2, std::memory_order_relaxed);
  DetectRenderFeatures();
}

}  // namespace tobrin
