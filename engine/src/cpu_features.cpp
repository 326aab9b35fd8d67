#include "engine/cpu_features.h"

#include <atomic>

#include "render_paths.h"

namespace tobrin {
namespace {

std::atomic<bool> gRenderUsesAvx2{false};
std::atomic<bool> gAvx2Allowed{true};  // false only by AllowRenderAvx2ForTesting

}  // namespace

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
