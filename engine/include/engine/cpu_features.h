// Which render paths the engine takes on the processor running it, found
// with params/cpu_features.h.
#pragma once

#include "params/cpu_features.h"

namespace tobrin {

// Whether the render loop takes its AVX2 paths: CpuHasAvx2 as found by
// DetectRenderFeatures, false before that and in builds without those paths.
// A plain load, safe in Render.
bool RenderUsesAvx2();

// Asks the processor once more and records the answer for RenderUsesAvx2.
// EnsureBank calls it within its one-time build, so it runs before any
// Render (every instance is Setup first).
void DetectRenderFeatures();

// For tests and benchmarks only, which link the engine statically: with
// `allowAvx2` false, Render takes the baseline SSE2 paths that processors
// without AVX2 run; with it true, the AVX2 paths again where CpuHasAvx2 (it
// never turns them on where the processor lacks them). The choice holds for
// every instance of this program's engine, also through a later
// DetectRenderFeatures. Call it only while no Render runs. Not exported by
// the module, so hosts can never reach it.
void AllowRenderAvx2ForTesting(bool allowAvx2);

// For tests and benchmarks only, like AllowRenderAvx2ForTesting: with
// `allowLanes` false, RenderVoices renders its voices one by one with
// RenderVoice; with it true (the default), side by side where it can.
void AllowVoiceLanesForTesting(bool allowLanes);

}  // namespace tobrin
