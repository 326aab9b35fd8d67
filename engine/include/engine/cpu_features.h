// Which render paths the engine takes on the processor running it, found
// with params/cpu_features.h.
#pragma once

#include "params/cpu_features.h"

namespace tobrin {

// Whether the render loop takes its AVX2 paths: CpuHasAvx2 as found by
// DetectRenderFeatures, false before that and in builds without those paths.
// A plain load, safe in Render.
bool RenderUsesAvx2();

// Whether RenderVoices takes its AVX-512 paths: CpuHasAvx512F as found by
// DetectRenderFeatures, in builds with those paths, while the AVX2 paths are
// taken too and AllowRenderAvx512ForTesting has not turned them off.
bool RenderUsesAvx512();

// Asks the processor once more and records the answers for RenderUsesAvx2
// and RenderUsesAvx512.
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
// `allowAvx512` false, RenderVoices takes the AVX2 paths where it would take
// the AVX-512 ones; with it true, those again where RenderUsesAvx2 and
// CpuHasAvx512F.
void AllowRenderAvx512ForTesting(bool allowAvx512);

// For tests and benchmarks only, like AllowRenderAvx2ForTesting: with
// `allowLanes` false, RenderVoices renders its voices one by one with
// RenderVoice; with it true (the default), side by side where it can.
void AllowVoiceLanesForTesting(bool allowLanes);

// For tests and benchmarks only, like AllowVoiceLanesForTesting: with
// `usePlain` true, RenderVoices runs its eight-lane render loops with lanes
// of plain doubles (the loops the AVX-512 paths run, on any processor and
// in every build) instead of the render path's own; false (the default)
// undoes it.
void UsePlainEightLanesForTesting(bool usePlain);

}  // namespace tobrin
