/*
 * Decides whether the render loop may use AVX2 and AVX-512, from build, permission and processor
 * support, and publishes two process-wide flags. The queries only read the last detection's
 * result, false before the first.
 */
#include "engine/cpu_features.h"

#include <atomic>

#include "render_paths.h"

namespace tobrin {
namespace {

std::atomic<bool> gRenderUsesAvx2{false};
std::atomic<bool> gAvx2Allowed{true};  // false only by AllowRenderAvx2ForTesting
std::atomic<bool> gRenderUsesAvx512{false};
std::atomic<bool> gAvx512Allowed{true};  // false only by AllowRenderAvx512ForTesting

}  // namespace

bool RenderUsesAvx2() { return gRenderUsesAvx2.load(std::memory_order_relaxed); }

bool RenderUsesAvx512() { return gRenderUsesAvx512.load(std::memory_order_relaxed); }

void DetectRenderFeatures() {
  const bool built = TOBRIN_AVX2_LANES != 0;  // the render loop has AVX2 paths
  const bool allowed = gAvx2Allowed.load(std::memory_order_relaxed);
  const bool avx2 = built && allowed && CpuHasAvx2();
  // Two separate relaxed stores: a concurrent reader may see one flag updated and the other still
  // old.
  gRenderUsesAvx2.store(avx2, std::memory_order_relaxed);
  const bool built512 = TOBRIN_AVX512_LANES != 0;
  const bool allowed512 = gAvx512Allowed.load(std::memory_order_relaxed);
  // Requires avx2 as well, so disallowing AVX2 turns both flags off.
  gRenderUsesAvx512.store(avx2 && built512 && allowed512 && CpuHasAvx512F(), std::memory_order_relaxed);
}

void AllowRenderAvx2ForTesting(bool allowAvx2) {
  gAvx2Allowed.store(allowAvx2, std::memory_order_relaxed);
  // Permissions are read only during detection, so the change takes effect through this rerun.
  DetectRenderFeatures();
}

void AllowRenderAvx512ForTesting(bool allowAvx512) {
  gAvx512Allowed.store(allowAvx512, std::memory_order_relaxed);
  DetectRenderFeatures();
}

}  // namespace tobrin
